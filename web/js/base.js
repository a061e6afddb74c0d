// Page basics: DOM shortcuts, escaping, the session token, local storage and the API call.
// ───────────────────────── basics ─────────────────────────
export const $ = (sel, raiz = document) => raiz.querySelector(sel);
export const $$ = (sel, raiz = document) => Array.from(raiz.querySelectorAll(sel));
export const esc = (s) => String(s ?? '').replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }[c]));
export const icone = (nome, cls = '') => `<svg class="${cls}"><use href="#${nome}"/></svg>`;

const parametros = new URLSearchParams(location.search);
const TOKEN = lerToken();
export const PREVIA_ABERTURA = parametros.has('abertura');
// Public image store for games that only carry a Steam id; the program fills in its address.
export const LOJA_STEAM = ((endereco) => (/^https?:\/\/[^/]+$/.test(endereco) ? endereco : ''))(
  (document.querySelector('meta[name="rivanto-imagens"]')?.content || '').replace(/\/+$/, ''));

// The token leaves the address bar as soon as it is read, so it does not linger on screen, in
// the history entry or in a copied address. The tab keeps it for itself, so a reload (F5) still
// works; a new tab or window needs the address the program printed.
function lerToken() {
  const CHAVE = 'zuvel.token';
  if (!parametros.has('t')) {
    try { return sessionStorage.getItem(CHAVE) || ''; } catch { return ''; }
  }
  const token = parametros.get('t') || '';
  try { sessionStorage.setItem(CHAVE, token); } catch { /* blocked storage: reloads will ask again */ }
  const nome = (par) => { try { return decodeURIComponent(par.split('=')[0].replace(/\+/g, ' ')); } catch { return par; } };
  const resto = location.search.slice(1).split('&').filter((par) => par && nome(par) !== 't');
  history.replaceState(history.state, '', location.pathname + (resto.length ? '?' + resto.join('&') : '') + location.hash);
  return token;
}

export function ler(chave, padrao) {
  try { const v = localStorage.getItem(chave); return v == null ? padrao : v; } catch { return padrao; }
}
export function gravar(chave, valor) {
  try { localStorage.setItem(chave, String(valor)); } catch { /* storage full or blocked: not worth a message */ }
}

export async function api(rota, dados) {
  const pedido = { method: dados === undefined ? 'GET' : 'POST', headers: { 'X-Zuvel-Token': TOKEN, 'Content-Type': 'application/json' } };
  if (dados !== undefined) pedido.body = JSON.stringify(dados);
  const r = await fetch('/api/' + rota, pedido);
  let corpo = null;
  try { corpo = await r.json(); } catch { corpo = null; }
  if (!r.ok) throw new Error((corpo && (corpo.error || corpo.erro)) || 'erro');
  return corpo;
}
