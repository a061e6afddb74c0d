// Interface faults met in normal use: dialogs over the opening screen, a pill for an unknown
// ping, the traffic line on a redraw without a new state, and a stale error over a fresh one.
import { describe, it, before } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { programaENavegador, novaPagina, esperar, configuracaoDeTeste } from './helper.mjs';

const textoDe = (pagina, sel) => pagina.locator(sel).textContent();

describe('falhas da interface', () => {
  const suite = programaENavegador();
  let pagina, errosDaPagina, violacoes;

  before(async () => {
    ({ pagina, errosDaPagina, violacoes } = await novaPagina(suite.navegador));
  });

  it('fechar pela tela de abertura mostra a pergunta por cima dela', async () => {
    // Inside the program's own window the page has the window bridge; here a stand-in notes the calls.
    const janela = await novaPagina(suite.navegador);
    await janela.contexto.addInitScript(() => {
      window.chamadasDaJanela = [];
      window.zuvelJanela = async (acao) => { window.chamadasDaJanela.push(acao); return { maximizada: false, cantos: 'nenhum' }; };
    });
    const p = janela.pagina;
    // "abertura" holds the opening screen up, so the check does not race its end.
    await p.goto(suite.rivanto.endereco + '&abertura');
    await p.click('#abertura [data-janela="fechar"]');
    const sim = p.locator('#modal [data-r="sim"]');
    await sim.waitFor({ state: 'visible' });
    assert.equal((await sim.textContent()).trim(), 'Fechar');
    assert.ok(await p.locator('#abertura').isVisible(), 'a tela de abertura continua ali');
    const porCima = await sim.evaluate((b) => {
      const r = b.getBoundingClientRect();
      return b.contains(document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2));
    });
    assert.ok(porCima, 'o botão da pergunta é o que está por cima');
    await sim.click({ timeout: 3000 });
    assert.deepEqual(await p.evaluate(() => window.chamadasDaJanela.filter((a) => a === 'fechar')), ['fechar']);
    assert.deepEqual(janela.errosDaPagina, []);
    await janela.contexto.close();
  });

  it('um caminho alternativo sem ping medido não mostra "1 MS"', async () => {
    // Two keys make two ready options, so the route view draws an alternative path; offline no
    // relay answers, so no ping to any of them is known.
    for (const server of ['sp', 'sp2']) {
      const imp = await suite.rivanto.api('import', { server, conf: configuracaoDeTeste() });
      assert.equal(imp.status, 200, imp.texto);
    }
    await pagina.goto(suite.rivanto.endereco);
    await pagina.locator('#abertura').waitFor({ state: 'hidden', timeout: 12000 });
    await pagina.click('.trilho-item[data-ir="jogo"]');
    await pagina.locator('#rota-desenho .r-alt').first().waitFor({ state: 'attached' });
    const estado = (await suite.rivanto.api('state')).json;
    assert.ok(estado.options.filter((o) => o.ready).length >= 2);
    assert.ok(estado.options.every((o) => !(o.pingMs > 0)), 'nenhum ping medido offline');
    // The pills are filled on the same redraw that draws the path.
    const pilulas = await pagina.locator('#rota-desenho .r-alt .r-pilula').evaluateAll((gs) =>
      gs.filter((g) => g.getBoundingClientRect().width > 0).map((g) => g.textContent.trim()));
    assert.ok(!pilulas.includes('1 MS'), JSON.stringify(pilulas));
    assert.ok(pilulas.every((t) => /^\d+ MS$/.test(t)), JSON.stringify(pilulas));
  });

  it('redesenhar sem estado novo não diz "sem tráfego neste segundo" enquanto o tráfego passa', async () => {
    // The fake tunnel's counters never move: the state documents get a growing received count.
    let recebidos = 0;
    let segurar = null;
    let emCurso = 0;
    let retidos = 0;
    const rota = async (route) => {
      const retido = !!segurar;
      if (retido) { retidos++; await segurar; } else emCurso++;
      try {
        const r = await route.fetch();
        const st = await r.json();
        if (st.connected) st.rxBytes = (recebidos += 40000);
        await route.fulfill({ response: r, json: st });
      } catch { /* the page went away */ } finally { if (!retido) emCurso--; }
    };
    await pagina.route('**/api/state', rota);

    await pagina.click('#jogo-acoes [data-acao="conectar"]');
    const botao = pagina.locator('#jogo-acoes [data-acao="conectar"]');
    await esperar(async () => (await botao.innerText()).trim() === 'Desconectar', { oque: 'Desconectar' });
    await pagina.click('#jogo-faixa [data-aba="detalhado"]');
    const linha = pagina.locator('#jogo-detalhado [data-v="trafego"]');
    await esperar(async () => (await linha.textContent()).endsWith(' · tráfego passando agora'), { oque: 'tráfego passando' });

    // No new state from here on: the page only redraws what it has.
    let soltar;
    segurar = new Promise((r) => { soltar = r; });
    await esperar(() => retidos > 0 && emCurso === 0, { oque: 'leituras retidas' });
    await esperar(async () => (await linha.textContent()).endsWith(' · tráfego passando agora'), { oque: 'tráfego passando' });
    await pagina.click('#jogo-faixa [data-acao="analise"]');
    await pagina.click('#modal [data-fechar]');
    await pagina.locator('#modal').waitFor({ state: 'hidden' });
    const depois = await linha.textContent();
    segurar = null;
    soltar();
    await pagina.unroute('**/api/state', rota);
    assert.ok(!depois.includes('sem tráfego neste segundo'), depois);
    assert.match(depois, / · tráfego passando agora$/);
    await pagina.click('#jogo-faixa [data-aba="resumo"]');
  });

  it('a mensagem de uma conexão que falhou não é trocada por um erro antigo do estado', async () => {
    // The tunnel falls under a connected game: the program reports it in the state.
    execFileSync('ip', ['link', 'set', 'dev', 'zuvel', 'down']);
    const faixa = pagina.locator('#faixa-erro');
    await esperar(async () => (await faixa.isVisible()) && (await faixa.textContent()).trim() === 'o túnel caiu', { oque: 'o túnel caiu' });
    const botao = pagina.locator('#jogo-acoes [data-acao="conectar"]');
    await esperar(async () => (await botao.innerText()).trim() === 'Conectar' && (await botao.isEnabled()), { oque: 'Conectar' });

    // The keys went missing meanwhile, so connecting again fails with its own reason.
    for (const conf of ['sp.conf', 'sp2.conf']) rmSync(join(suite.rivanto.dados, 'servers', conf));
    const resposta = pagina.waitForResponse((r) => r.url().endsWith('/api/connect'));
    await botao.click();
    const r = await resposta;
    assert.equal(r.status(), 400);
    const { error } = await r.json();
    assert.ok(error && error !== 'o túnel caiu', error);
    await pagina.waitForResponse((x) => x.url().endsWith('/api/state'));
    await pagina.waitForResponse((x) => x.url().endsWith('/api/state'));
    assert.equal((await faixa.textContent()).trim(), error);
    assert.deepEqual(errosDaPagina, []);
    assert.deepEqual(violacoes, []);
  });
});
