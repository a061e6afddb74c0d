// Interface tests: the embedded pages in Chromium against the real program.
import { describe, it, before } from 'node:test';
import assert from 'node:assert/strict';
import { programaENavegador, novaPagina, fotografar, esperar, configuracaoDeTeste } from './helper.mjs';

const textoDe = (pagina, sel) => pagina.locator(sel).textContent();
const nomesDasCapas = (pagina, sel) => pagina.locator(`${sel} .capa-info b`).allInnerTexts();

describe('interface do Rivanto', () => {
  const suite = programaENavegador();
  let pagina, errosDaPagina, violacoes;

  before(async () => {
    ({ pagina, errosDaPagina, violacoes } = await novaPagina(suite.navegador));
  });

  it('abre na tela de abertura e chega ao início com os jogos e os cartões do PC', async () => {
    const estado = (await suite.rivanto.api('state')).json;
    await pagina.goto(suite.rivanto.endereco);
    const abertura = pagina.locator('#abertura');
    assert.ok(await abertura.isVisible(), 'a tela de abertura aparece ao carregar');
    assert.match(await textoDe(pagina, '#abertura'), /Medindo os servidores|Calculando rotas|Pronto/);
    assert.match(await textoDe(pagina, '#abertura-pct'), /^\d+%$/);
    await abertura.waitFor({ state: 'hidden', timeout: 12000 });

    assert.ok(await pagina.locator('#p-inicio').isVisible());
    const nomes = await nomesDasCapas(pagina, '#inicio-jogos');
    assert.deepEqual([...nomes].sort(), estado.games.map((g) => g.name).sort());
    assert.equal(nomes.length, 3);
    const monitores = await textoDe(pagina, '#inicio-monitores');
    for (const parte of ['CPU', 'GPU', 'RAM']) assert.ok(monitores.includes(parte), `cartão ${parte}`);
    assert.match(await textoDe(pagina, '#inicio-hero'), /Seu jogo|Jogo aberto/i);
    assert.ok((await textoDe(pagina, '#versao')).startsWith('Rivanto ' + estado.version));
    assert.match(await textoDe(pagina, '#inicio-novidades'), /V0\.9\.7[\s\S]*Atualizando, com aviso/);

    // Steam pictures cannot load offline: those games fall back to their badge; our own cover loads.
    await esperar(() => pagina.locator('[data-jogo="cs2-br"] .capa.sem-imagem').count(), { oque: 'selo do CS2' });
    assert.equal(await pagina.locator('[data-jogo="cs2-br"] .selo').innerText(), 'CS');
    await esperar(() => pagina.locator('#inicio-jogos [data-jogo="valorant-br"] img')
      .evaluate((img) => img.complete && img.naturalWidth > 0), { oque: 'capa do Valorant' });
    await fotografar(pagina, 'inicio');
  });

  it('a busca ignora acentos e maiúsculas', async () => {
    await pagina.click('.trilho-item[data-ir="jogos"]');
    const casos = [
      ['sao paulo', ['Counter-Strike 2', 'Valorant']],
      ['SÃO PAULO', ['Counter-Strike 2', 'Valorant']],
      ['americas', ['Albion Online']],
      ['vl', ['Valorant']],
      ['', ['Albion Online', 'Counter-Strike 2', 'Valorant']],
    ];
    for (const [termo, esperado] of casos) {
      await pagina.fill('#busca', termo);
      const nomes = await esperar(async () => {
        const n = (await nomesDasCapas(pagina, '#jogos-lista')).sort();
        return JSON.stringify(n) === JSON.stringify(esperado) && n;
      }, { ms: 3000, oque: `resultado de "${termo}"` });
      assert.deepEqual(nomes, esperado);
    }
    await pagina.fill('#busca', 'jogo que não existe');
    await esperar(async () => (await textoDe(pagina, '#jogos-lista')).includes('Nenhum jogo com esse nome ainda. Novos jogos chegam nas próximas versões.'),
      { ms: 3000, oque: 'mensagem sem resultado' });
    await pagina.fill('#busca', '');
  });

  it('escolher um jogo seleciona no programa e abre a página dele', async () => {
    await pagina.click('.trilho-item[data-ir="inicio"]');
    await pagina.click('#inicio-jogos [data-jogo="valorant-br"]');
    await pagina.locator('#p-jogo').waitFor({ state: 'visible' });
    assert.equal(await textoDe(pagina, '#jogo-cabeca h1'), 'Valorant');
    assert.equal((await suite.rivanto.api('state')).json.selectedGame, 'valorant-br');
    const acoes = pagina.locator('#jogo-acoes [data-acao="conectar"]');
    assert.equal((await acoes.innerText()).trim(), 'Conectar');
    assert.ok(await acoes.isEnabled());
    assert.match(await textoDe(pagina, '#jogo-rota'), /A região do jogo manda no ping[\s\S]*Escolha de servidor/);
    await esperar(() => pagina.locator('#rota-desenho svg, #rota-desenho .rota-medindo').count(), { oque: 'desenho da rota' });
    await fotografar(pagina, 'jogo');
  });

  it('no seletor de servidores, marcar "Automático" e confirmar pede "auto" ao programa', async () => {
    await pagina.click('#jogo-faixa [data-acao="seletor"]');
    const botao = pagina.locator('#seletor-botao');
    await botao.waitFor({ state: 'visible' });
    assert.ok(await botao.isDisabled(), 'sem linha marcada não há o que trocar');
    assert.match(await textoDe(pagina, '#seletor-conteudo'), /Valorant[\s\S]*Automático[\s\S]*usa sempre o mais rápido agora/);
    await pagina.click('[data-linha="auto"]');
    assert.equal((await botao.textContent()).trim(), 'Usar este');
    const pedido = pagina.waitForRequest((r) => r.url().endsWith('/api/choose'));
    await botao.click();
    assert.deepEqual(JSON.parse((await pedido).postData()), { game: 'valorant-br', server: 'auto' });
    await pagina.locator('#seletor-botao').waitFor({ state: 'detached' });
    assert.equal((await suite.rivanto.api('state')).json.auto, true);
  });

  it('uma conexão que falha deixa a mensagem do programa na faixa e o botão livre', async () => {
    // No key has been imported yet, so the program refuses the connection.
    const resposta = pagina.waitForResponse((r) => r.url().endsWith('/api/connect'));
    await pagina.click('#jogo-acoes [data-acao="conectar"]');
    const r = await resposta;
    assert.equal(r.status(), 400);
    const { error } = await r.json();
    assert.ok(error, 'o programa explica a recusa');
    const faixa = pagina.locator('#faixa-erro');
    await faixa.waitFor({ state: 'visible' });
    assert.equal((await faixa.textContent()).trim(), error);

    const botao = pagina.locator('#jogo-acoes [data-acao="conectar"]');
    await esperar(async () => (await botao.isEnabled()) && (await botao.innerText()).trim() === 'Conectar', { oque: 'botão Conectar livre' });
    await esperar(async () => (await pagina.locator('#rota-desenho').getAttribute('data-feixe')) === 'parado', { oque: 'feixe apagado' });
    // The message outlives the next polls.
    await pagina.waitForResponse((x) => x.url().endsWith('/api/state'));
    await pagina.waitForResponse((x) => x.url().endsWith('/api/state'));
    assert.equal((await faixa.textContent()).trim(), error);
  });

  it('conectar leva o feixe até o jogo, mostra o resumo e "Desconectar"', async () => {
    const imp = await suite.rivanto.api('import', { server: 'sp2', conf: configuracaoDeTeste() });
    assert.equal(imp.status, 200, imp.texto);

    await pagina.click('#jogo-acoes [data-acao="conectar"]');
    assert.equal(await pagina.locator('#faixa-erro').isVisible(), false, 'começar uma ação limpa a faixa');
    // The route view stays up after the connect so the beam can reach the game.
    await pagina.locator('#rota-desenho .r-no.jogo.aceso').waitFor({ state: 'attached', timeout: 15000 });
    assert.equal(await pagina.locator('#rota-desenho').getAttribute('data-feixe'), 'cheio');
    const botao = pagina.locator('#jogo-acoes [data-acao="conectar"]');
    await esperar(async () => (await botao.innerText()).trim() === 'Desconectar' && (await botao.isEnabled()), { oque: 'Desconectar' });

    await pagina.locator('#jogo-resumo').waitFor({ state: 'visible', timeout: 5000 });
    assert.equal(await pagina.locator('#jogo-rota').isVisible(), false);
    assert.match(await textoDe(pagina, '#grafico-titulo'), /^Rivanto ON (\d+|—) MS/);
    assert.match(await textoDe(pagina, '#jogo-fluxos'), /Processo[\s\S]*Serv\. do jogo/);
    assert.match(await textoDe(pagina, '#jogo-numeros'), /Perda de Pacotes[\s\S]*Melhoria/);
    assert.match(await textoDe(pagina, '#jogo-acoes'), /otimizado há \d+:\d\d min/);
    const estado = (await suite.rivanto.api('state')).json;
    assert.equal(estado.connected, true);
    assert.equal(estado.connectedGame, 'valorant-br');
    await fotografar(pagina, 'jogo-conectado');

    // Another game's cover while connected: the page explains and asks nothing of the program.
    const selecoes = [];
    const ouvir = (req) => { if (req.url().endsWith('/api/select')) selecoes.push(req.url()); };
    pagina.on('request', ouvir);
    await pagina.click('.trilho-item[data-ir="inicio"]');
    await pagina.click('#inicio-jogos [data-jogo="cs2-br"]');
    await pagina.locator('#p-jogo').waitFor({ state: 'visible' });
    assert.equal((await pagina.locator('#faixa-erro').textContent()).trim(), 'Desligue o Rivanto antes de trocar de jogo.');
    assert.equal(await textoDe(pagina, '#jogo-cabeca h1'), 'Valorant');
    pagina.off('request', ouvir);
    assert.deepEqual(selecoes, []);

    await pagina.click('#jogo-acoes [data-acao="conectar"]');
    await esperar(async () => (await botao.innerText()).trim() === 'Conectar' && (await botao.isEnabled()), { oque: 'Conectar de novo' });
    assert.equal((await suite.rivanto.api('state')).json.connected, false);
    await pagina.locator('#jogo-rota').waitFor({ state: 'visible' });
    assert.deepEqual(errosDaPagina, []);
  });

  it('a sessão inteira correu sem nada recusado pela política de conteúdo', () => {
    assert.deepEqual(violacoes, []);
  });
});

describe('interface aberta sem o token', () => {
  const suite = programaENavegador();

  it('todas as chamadas são recusadas e o rótulo diz "Rivanto fechado"', async () => {
    const { pagina, errosDaPagina, violacoes } = await novaPagina(suite.navegador);
    const respostas = [];
    pagina.on('response', (r) => { if (new URL(r.url()).pathname.startsWith('/api/')) respostas.push(r.status()); });
    await pagina.goto(suite.rivanto.base + '/');
    await esperar(async () => (await textoDe(pagina, '#versao')) === 'Rivanto fechado', { oque: 'Rivanto fechado' });
    await esperar(() => respostas.length >= 2, { oque: 'duas chamadas' });
    assert.ok(respostas.every((s) => s === 403), JSON.stringify(respostas));
    assert.deepEqual(errosDaPagina, []);
    assert.deepEqual(violacoes, []);
  });
});
