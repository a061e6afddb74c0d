// The page as the program serves it: its content policy, the referrer rule and the run's token,
// which must not stay in the address bar nor travel in any request but the API's own header.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { programaENavegador, novaPagina, esperar } from './helper.mjs';

// "a b; c d e" -> { a: ['b'], c: ['d', 'e'] }
function diretivas(politica) {
  const mapa = {};
  for (const parte of politica.split(';')) {
    const [nome, ...valores] = parte.trim().split(/\s+/);
    if (nome) mapa[nome.toLowerCase()] = valores;
  }
  return mapa;
}

describe('página servida pelo programa', () => {
  const suite = programaENavegador();

  it('só carrega da própria origem e da loja de imagens, não pode ser emoldurada e não manda referrer', async () => {
    const r = await fetch(suite.rivanto.base + '/');
    assert.equal(r.status, 200);
    const html = await r.text();
    assert.match(html, /<meta name="referrer" content="no-referrer">/);
    const loja = /<meta name="rivanto-imagens" content="([^"]*)">/.exec(html)?.[1];
    assert.match(loja ?? '', /^https:\/\/[a-z0-9.-]+$/, 'o endereço da loja de imagens vem preenchido pelo programa');

    for (const caminho of ['/', '/app.js', '/zuvel.css']) {
      const politica = (await fetch(suite.rivanto.base + caminho)).headers.get('content-security-policy');
      assert.ok(politica, `política em ${caminho}`);
      const d = diretivas(politica);
      assert.deepEqual(d['frame-ancestors'], ["'none'"]);
      assert.deepEqual(d['default-src'], ["'none'"]);
      assert.deepEqual(d['img-src'], ["'self'", loja]);
      for (const [nome, valores] of Object.entries(d)) {
        if (nome === 'img-src' || !nome.endsWith('-src')) continue;
        for (const v of valores) assert.ok(v === "'self'" || v === "'none'", `${nome} permite ${v}`);
      }
    }
  });

  it('o token sai da barra de endereço, não vaza em pedido nenhum e a página segue funcionando depois de recarregar', async () => {
    const { pagina, errosDaPagina, violacoes } = await novaPagina(suite.navegador);
    const estados = [];
    const vazamentos = [];
    pagina.on('request', (req) => {
      if (req.url().includes(suite.rivanto.token)) vazamentos.push('endereço ' + req.url());
      for (const [nome, valor] of Object.entries(req.headers())) {
        if (nome !== 'x-zuvel-token' && valor.includes(suite.rivanto.token)) vazamentos.push(`${nome} em ${req.url()}`);
      }
    });
    pagina.on('response', (r) => { if (r.url().endsWith('/api/state')) estados.push(r.status()); });

    await pagina.goto(suite.rivanto.endereco);
    await esperar(() => estados.length >= 2, { oque: 'duas leituras do estado' });
    assert.equal(await pagina.evaluate(() => location.href), suite.rivanto.base + '/');
    await esperar(async () => (await pagina.locator('#versao').textContent()).startsWith('Rivanto 0'), { oque: 'versão' });

    // A reload of the same tab keeps talking to the program.
    estados.length = 0;
    await pagina.reload();
    await esperar(() => estados.length >= 2, { oque: 'leituras depois de recarregar' });
    await pagina.locator('#abertura').waitFor({ state: 'hidden', timeout: 12000 });
    assert.equal(new URL(pagina.url()).search, '');
    assert.ok(estados.every((s) => s === 200), JSON.stringify(estados));
    assert.notEqual(await pagina.locator('#versao').textContent(), 'Rivanto fechado');

    // Other parameters of the address stay where they were.
    await pagina.goto(suite.rivanto.endereco + '&abertura');
    assert.equal(await pagina.evaluate(() => location.search), '?abertura');
    assert.equal(await pagina.locator('#abertura-pct').textContent(), '64%');

    // The first request (the page itself) carries the token by design; nothing after it may.
    assert.deepEqual(vazamentos.filter((v) => !v.startsWith('endereço ' + suite.rivanto.endereco)), []);
    assert.deepEqual(errosDaPagina, []);
    assert.deepEqual(violacoes, []);
  });
});
