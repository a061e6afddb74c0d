// Time of one redraw of the interface on Chromium's main thread, with the layout it causes, for
// the pages the once-a-second state poll keeps redrawing. The goal is a median of 4 ms or less.
//
//   tools/offline unshare -p -f --mount-proc node bench/web/redesenho.mjs [repetições]
//
// Two figures per page: a steady redraw (a new state with nothing to rebuild, the common case)
// and a full rebuild (every box forgotten, as after a window resize).
import { iniciarRivanto, abrirNavegador, novaPagina, esperar } from '../../tests/web/helper.mjs';

const REPETICOES = Number(process.argv[2]) || 300;

// Runs in the page: the same module instances the page uses, found by their address.
async function medir({ repeticoes, reconstruir }) {
  const { redesenhar, esquecerCaixas } = await import('/js/redesenho.js');
  const tempos = [];
  for (let i = 0; i < repeticoes; i++) {
    if (reconstruir) esquecerCaixas();
    const t0 = performance.now();
    redesenhar();
    void document.body.offsetHeight; // the layout the redraw causes
    tempos.push(performance.now() - t0);
  }
  tempos.sort((a, b) => a - b);
  const q = (p) => tempos[Math.min(tempos.length - 1, Math.floor(p * tempos.length))];
  return { mediana: q(0.5), p90: q(0.9), max: tempos[tempos.length - 1] };
}

const rivanto = await iniciarRivanto();
const navegador = await abrirNavegador();
try {
  const { pagina } = await novaPagina(navegador);
  await pagina.goto(rivanto.endereco);
  await pagina.locator('#abertura').waitFor({ state: 'hidden', timeout: 12000 });
  const total = (await rivanto.api('boost')).json.itens.length;
  const paginas = [
    ['Boost FPS · Básico', async () => { await pagina.locator('.trilho-item[data-ir=boost]').click(); await pagina.locator('[data-v=conta1]').first().waitFor(); }],
    ['Boost FPS · Avançado', async () => {
      await pagina.locator('[data-baba=avancado]').click();
      await esperar(async () => (await pagina.locator('.ajuste').count()) === total, { oque: 'lista de ajustes' });
    }],
    ['Boost FPS · Clean RAM', async () => { await pagina.locator('[data-baba=ram]').click(); await pagina.locator('[data-b=ram]').waitFor(); }],
    ['Configurações', async () => { await pagina.locator('.trilho-item[data-ir=config]').click(); await pagina.locator('#c-janela').waitFor(); }],
    ['Início', async () => { await pagina.locator('.trilho-item[data-ir=inicio]').click(); await pagina.locator('#inicio-monitores .monitor').first().waitFor(); }],
  ];
  console.log(`redesenho no Chromium, ${REPETICOES} repetições (ms): mediana / p90 / máximo`);
  for (const [nome, abrir] of paginas) {
    await abrir();
    const estavel = await pagina.evaluate(medir, { repeticoes: REPETICOES, reconstruir: false });
    const inteiro = await pagina.evaluate(medir, { repeticoes: Math.ceil(REPETICOES / 3), reconstruir: true });
    const f = (r) => `${r.mediana.toFixed(3)} / ${r.p90.toFixed(3)} / ${r.max.toFixed(3)}`;
    console.log(`${nome.padEnd(24)} estável ${f(estavel)}   reconstruído ${f(inteiro)}${nome.includes('Avançado') ? `   (${total} ajustes)` : ''}`);
  }
} finally {
  await navegador.close();
  await rivanto.parar();
}
