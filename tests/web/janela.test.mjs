// The window bar inside the program's own window: the page gets the window's real bridge script
// (src/window/ponte.js) over a stand-in of the WebView2 message channel that answers as the
// window does, and the bar's buttons, the drag area and the close question are driven from there.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { programaENavegador, novaPagina, esperar, RAIZ } from './helper.mjs';

const ponte = readFileSync(join(RAIZ, 'src', 'window', 'ponte.js'), 'utf8');

// The WebView2 channel as the window answers it: every message is recorded, and "maximizar"
// toggles the maximised state the answers carry.
function canalDaJanela() {
  const ouvintes = [];
  let maximizada = false;
  window.mensagensDaJanela = [];
  window.chrome = {
    webview: {
      addEventListener: (tipo, f) => { if (tipo === 'message') ouvintes.push(f); },
      postMessage: (m) => {
        window.mensagensDaJanela.push(m);
        if (m.acao === 'maximizar') maximizada = !maximizada;
        const resposta = { id: m.id, estado: { cantos: 'regiao', maximizada } };
        setTimeout(() => ouvintes.forEach((f) => f({ data: resposta })), 0);
      },
    },
  };
}

describe('barra da janela do Rivanto', () => {
  const suite = programaENavegador();

  async function abrirNaJanela({ conectado = false } = {}) {
    const janela = await novaPagina(suite.navegador);
    await janela.contexto.addInitScript(canalDaJanela);
    await janela.contexto.addInitScript(ponte);
    const p = janela.pagina;
    if (conectado) {
      await p.route('**/api/state', async (rota) => {
        // A poll still on its way when the page closes has nobody left to answer.
        try {
          const resposta = await rota.fetch();
          const estado = await resposta.json();
          await rota.fulfill({ response: resposta, json: { ...estado, connected: true, connectedGame: estado.selectedGame } });
        } catch { /* the page went away */ }
      });
    }
    await p.goto(suite.rivanto.endereco);
    await p.locator('#abertura').waitFor({ state: 'hidden', timeout: 12000 });
    return janela;
  }
  const acoes = (p) => p.evaluate(() => window.mensagensDaJanela.map((m) => m.acao));

  it('mostra a barra, pede o estado da janela e alterna maximizar e restaurar', async () => {
    const { contexto, pagina: p, errosDaPagina } = await abrirNaJanela();
    assert.ok(await p.locator('#barra').isVisible());
    assert.equal((await acoes(p))[0], 'info');
    await esperar(() => p.evaluate(() => document.body.classList.contains('janela-arredondada')), { oque: 'cantos arredondados' });

    const maximizar = p.locator('#b-maximizar');
    await maximizar.click();
    await esperar(async () => (await maximizar.getAttribute('aria-label')) === 'Restaurar', { oque: 'botão Restaurar' });
    assert.ok(await p.evaluate(() => document.body.classList.contains('maximizada')));
    assert.ok(!(await p.evaluate(() => document.body.classList.contains('janela-arredondada'))));
    await maximizar.click();
    await esperar(async () => (await maximizar.getAttribute('aria-label')) === 'Maximizar', { oque: 'botão Maximizar' });

    await p.click('#barra [data-janela="minimizar"]');
    await esperar(async () => (await acoes(p)).includes('minimizar'), { oque: 'minimizar' });
    // Every request got its own id, answered once.
    const ids = await p.evaluate(() => window.mensagensDaJanela.map((m) => m.id));
    assert.equal(new Set(ids).size, ids.length);
    assert.deepEqual(errosDaPagina, []);
    await contexto.close();
  });

  it('a área de arrasto move a janela com um clique e maximiza com dois', async () => {
    const { contexto, pagina: p } = await abrirNaJanela();
    const area = p.locator('#barra .barra-arrasto');
    await area.dispatchEvent('mousedown', { button: 0, detail: 1 });
    await area.dispatchEvent('mousedown', { button: 0, detail: 2 });
    await p.locator('#barra [data-janela="minimizar"]').dispatchEvent('mousedown', { button: 0, detail: 1 });
    await esperar(async () => (await acoes(p)).length >= 3, { oque: 'as ações' });
    assert.deepEqual((await acoes(p)).slice(1), ['arrastar', 'maximizar']);
    await contexto.close();
  });

  it('fechar com o túnel ligado pergunta antes e só fecha quando confirmado', async () => {
    const { contexto, pagina: p } = await abrirNaJanela({ conectado: true });
    await p.click('#barra [data-janela="fechar"]');
    const modal = p.locator('#modal');
    await modal.locator('[data-r="sim"]').waitFor({ state: 'visible' });
    const texto = await modal.textContent();
    assert.match(texto, /Deseja fechar o Rivanto\?/);
    assert.match(texto, /O túnel está ligado e vai ser desligado\. O jogo volta para a internet direta\./);
    assert.equal((await modal.locator('[data-r="sim"]').textContent()).trim(), 'Desligar e fechar');
    await p.keyboard.press('Escape');
    await modal.locator('[data-r="sim"]').waitFor({ state: 'hidden' });
    assert.ok(!(await acoes(p)).includes('fechar'), 'Escape cancela');

    await p.click('#barra [data-janela="fechar"]');
    await modal.locator('[data-r="sim"]').click();
    await esperar(async () => (await acoes(p)).includes('fechar'), { oque: 'fechar' });
    await contexto.close();
  });

  it('fora da janela do programa a barra fica escondida', async () => {
    const { contexto, pagina: p } = await novaPagina(suite.navegador);
    await p.goto(suite.rivanto.endereco);
    assert.ok(await p.locator('#barra').isHidden());
    assert.ok(await p.locator('#abertura .abertura-janela').isHidden());
    await contexto.close();
  });
});
