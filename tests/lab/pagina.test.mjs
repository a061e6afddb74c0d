// The game page in Chromium, through the bridge that `make run` opens, connected through a real
// relay of the lab: the figures it shows are the lab's delays. Screenshots go to build/screenshots.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { abrirNavegador, esperar, fotografar, novaPagina } from '../web/helper.mjs';
import { abrirMundo, FOLGA_MEDIA, perto, respondidas } from './mundo.mjs';

const mundo = abrirMundo();
const ALBION = 'albion-americas';

// The whole milliseconds in a text such as "61 ms" or "Rivanto ON 61 MS".
const ms = (texto) => Number(/(\d+) ms/i.exec(texto)?.[1]);

describe('página do jogo no laboratório', () => {
  let navegador;

  before(async () => {
    await mundo.api('disconnect', {});
    await mundo.selecionarEMedir(ALBION);
    await esperar(async () => (await mundo.estado()).options.every((o) => o.pingMs > 0), { ms: 30000, oque: 'o ping dos relays' });
    navegador = await abrirNavegador();
  });
  after(async () => {
    await navegador?.close();
    await mundo.api('disconnect', {});
  });

  it('conectar pela página mostra o jogo ligado pelo relay com os números reais', async () => {
    const { pagina, errosDaPagina, violacoes } = await novaPagina(navegador);
    await pagina.goto(mundo.endereco);
    await pagina.locator('#abertura').waitFor({ state: 'hidden', timeout: 15000 });
    await pagina.click('.trilho-item[data-ir="jogo"]');
    const botao = pagina.locator('#jogo-acoes [data-acao="conectar"]');
    await esperar(async () => (await botao.innerText()).trim() === 'Conectar' && (await botao.isEnabled()), { oque: 'Conectar' });
    await botao.click();
    await esperar(async () => (await botao.innerText()).trim() === 'Desconectar', { ms: 20000, oque: 'Desconectar' });
    const st = await esperar(async () => {
      const s = await mundo.estado();
      return s.connected && respondidas(s.game).length >= 10 && s;
    }, { ms: 30000, oque: 'dez respostas do jogo pelo túnel' });
    assert.equal(st.connectedServer, 'wdc');

    // Summary: the ping through the relay and the improvement over the direct path.
    const numeros = pagina.locator('#jogo-numeros');
    await numeros.waitFor({ state: 'visible', timeout: 20000 });
    await esperar(async () => /\d+ %/.test(await numeros.locator('[data-v="melhoria"]').textContent()), { oque: 'a melhoria' });
    perto(ms(await numeros.locator('[data-v="perf"]').textContent()), mundo.atrasos.wdc, 'Performance', FOLGA_MEDIA);
    const melhoria = Number.parseInt(await numeros.locator('[data-v="melhoria"]').textContent(), 10);
    const esperada = (100 * (mundo.atrasos.direto - mundo.atrasos.wdc)) / mundo.atrasos.direto;
    assert.ok(Math.abs(melhoria - esperada) <= 20, `melhoria ${melhoria} %, o laboratório dá ${esperada} %`);
    perto(ms(await pagina.locator('#grafico-titulo').textContent()), mundo.atrasos.wdc, 'título do gráfico', FOLGA_MEDIA);
    await fotografar(pagina, 'lab-jogo-conectado');

    // Detailed: with and without Rivanto, the traffic through the tunnel and each relay's ping.
    await pagina.click('#jogo-faixa [data-aba="detalhado"]');
    const det = pagina.locator('#jogo-detalhado');
    await det.waitFor({ state: 'visible' });
    assert.equal((await det.locator('h2').textContent()).trim(), 'Rivanto ligado via Washington 01');
    perto(ms(await det.locator('[data-v="sem"]').textContent()), mundo.atrasos.direto, 'Sem Rivanto', FOLGA_MEDIA);
    perto(ms(await det.locator('[data-v="com"]').textContent()), mundo.atrasos.wdc, 'Com Rivanto', FOLGA_MEDIA);
    assert.match(await det.locator('[data-v="trafego"]').textContent(), /^Pelo túnel: recebido [1-9]/);
    const servidores = await det.locator('#det-servidores tbody tr').evaluateAll((linhas) =>
      linhas.map((l) => [l.cells[0].textContent.trim(), l.cells[1].textContent.trim()]));
    const pingDe = (nome) => ms(servidores.find(([n]) => n.startsWith(nome))[1]);
    perto(pingDe('São Paulo 01'), mundo.atrasos.sp, 'ping de São Paulo 01', FOLGA_MEDIA);
    perto(pingDe('Washington 50'), mundo.atrasos.sp2, 'ping de Washington 50', FOLGA_MEDIA);
    perto(pingDe('Washington 01'), mundo.atrasos.wdc, 'ping de Washington 01', FOLGA_MEDIA);
    await fotografar(pagina, 'lab-jogo-detalhado');

    await pagina.click('#jogo-acoes [data-acao="conectar"]');
    await esperar(async () => (await botao.innerText()).trim() === 'Conectar', { ms: 20000, oque: 'Conectar de novo' });
    assert.equal((await mundo.estado()).connected, false);
    assert.deepEqual(errosDaPagina, []);
    assert.deepEqual(violacoes, []);
  });
});
