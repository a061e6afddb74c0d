// Values derived from the state document, game covers and the measured sizes of drawn boxes.
import { estado } from './estado.js';
import { esc, LOJA_STEAM } from './base.js';
import { CIDADES } from './formatos.js';
import { redesenhar } from './redesenho.js';

// ───────────────────────── derived values ─────────────────────────
export const jogoAtualId = (st) => (st.connected ? st.connectedGame : st.selectedGame);
export const jogoPorId = (st, id) => (st.games || []).find((g) => g.id === id);
export const jogoAtual = (st) => jogoPorId(st, jogoAtualId(st)) || (st.games || [])[0] || { id: '', name: '', region: '', process: [] };
export const servidorEmUso = (st) => (st.connected ? st.connectedServer : st.choice);
export const servidorPorId = (st, id) => (st.servers || []).find((s) => s.id === id);
export const opcoes = (st) => st.options || [];
export function opcoesVisiveis(st) {
  const todas = opcoes(st);
  return st.registro && st.registro.estado === 'pronto' ? todas.filter((o) => o.ready || o.current) : todas;
}
export const opcaoPorId = (st, id) => opcoes(st).find((o) => o.server === id);
function fluxoPrincipal(st) {
  const f = st.flows || [];
  return f.find((x) => x.port === 5056) || f[0] || null;
}
export function lugarDoJogo(st, jogo) {
  const f = fluxoPrincipal(st);
  if (f && f.place) {
    const c = CIDADES.find((c) => f.place.includes(c.nome));
    if (c) return c.nome;
  }
  return /Brasil/.test(jogo.region || '') ? 'São Paulo' : 'Virgínia';
}
export const latJogo = (st) => (st.game && st.game.avg) || 0;
export const semAcessoRotulo = (st) => (st.registro && st.registro.estado === 'pedindo' ? 'liberando' : 'sem acesso');
export function notaDeAcesso(st) {
  const r = st.registro || {};
  if (r.estado === 'pedindo') return 'Liberando o acesso deste PC aos servidores…';
  if (r.estado === 'erro') return 'Não consegui liberar o acesso deste PC (' + (r.erro || '') + '). Tento de novo em 1 minuto.';
  return 'Este PC ainda não tem acesso a este servidor.';
}

export function capaUrl(jogo, larga) {
  if (jogo.cover) return larga ? (jogo.hero || jogo.cover) : jogo.cover;
  if (jogo.steam && LOJA_STEAM) return `${LOJA_STEAM}/steam/apps/${encodeURIComponent(jogo.steam)}/${larga ? 'library_hero.jpg' : 'library_600x900.jpg'}`;
  return '';
}
export function capaHtml(jogo, larga, cls = '') {
  const url = capaUrl(jogo, larga);
  const selo = jogo.short || String(jogo.name || '').slice(0, 2);
  const cor = /^#[0-9a-fA-F]{3,8}$/.test(jogo.accent || '') ? jogo.accent : '';
  return `<div class="capa ${cls}${url ? '' : ' sem-imagem'}"${cor ? ` data-acc="${cor}"` : ''}>` +
    `<span class="selo">${esc(selo)}</span>${url ? `<img src="${esc(url)}" alt="" draggable="false">` : ''}</div>`;
}
// A picture that fails to load falls back to the badge underneath it.
document.addEventListener('error', (e) => {
  const alvo = e.target;
  if (alvo instanceof HTMLImageElement) alvo.closest('.capa')?.classList.add('sem-imagem');
  else if (alvo instanceof SVGImageElement) alvo.remove();
}, true);

// Sizes of the drawn boxes, kept by an observer so a redraw never forces a layout to read them.
const tamanhos = new WeakMap();
const observador = new ResizeObserver((entradas) => {
  let mudou = false;
  for (const e of entradas) {
    const w = Math.round(e.contentRect.width), h = Math.round(e.contentRect.height);
    const antes = tamanhos.get(e.target);
    if (!antes || antes.w !== w || antes.h !== h) { tamanhos.set(e.target, { w, h }); mudou = mudou || (w > 0 && h > 0); }
  }
  if (mudou && estado.S) { estado.chaveGrafico = ''; redesenhar(); }
});
export function tamanhoDe(el) {
  if (!tamanhos.has(el)) {
    tamanhos.set(el, { w: el.clientWidth, h: el.clientHeight });
    observador.observe(el);
  }
  return tamanhos.get(el);
}
