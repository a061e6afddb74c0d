// Boxes rebuilt only when their content changed, taking in a new state, and the redraw of the page.
import { estado } from './estado.js';
import { api } from './base.js';
import { contarUso, ordenarJogos } from './uso.js';
import { avaliarAbertura, desenharTrilho, desenharVersao } from './casca.js';
import { desenharInicio } from './inicio.js';
import { desenharLista } from './lista.js';
import { desenharJogo } from './jogo.js';
import { feixeSeguirEstado } from './rota.js';
import { boostSeguirEstado, desenharBoost } from './boost.js';
import { desenharConfig } from './config.js';

// ───────────────────────── state and redraw ─────────────────────────
let chaves = new WeakMap();
// Every box is rebuilt on its next redraw (after a resize, when the sizes in their markup are stale).
export function esquecerCaixas() {
  chaves = new WeakMap();
}

// A box is rebuilt only when the key describing its content changed.
export function caixa(el, chave, construir) {
  if (chaves.get(el) === chave) return false;
  el.innerHTML = construir();
  // The content policy refuses style attributes in markup; colours go through the style object.
  for (const c of el.querySelectorAll('[data-acc]')) c.style.setProperty('--acc', c.dataset.acc);
  chaves.set(el, chave);
  return true;
}
export function valores(el, mapa) {
  for (const [k, v] of Object.entries(mapa)) {
    const alvo = el.querySelector(`[data-v="${k}"]`);
    if (alvo && alvo.textContent !== v) alvo.textContent = v;
  }
}

export function usarEstado(st) {
  if (!st || typeof st !== 'object') return;
  // Traffic is judged between two states from the program, never on a redraw of the same one.
  if (st.connected) {
    estado.trafegoAgora = estado.rxAnterior != null && st.rxBytes > estado.rxAnterior;
    estado.rxAnterior = st.rxBytes;
  } else {
    estado.trafegoAgora = false;
    estado.rxAnterior = null;
  }
  estado.S = st;
  estado.fechado = false;
  redesenhar();
  boostSeguirEstado();
}

export async function buscarEstado() {
  try {
    usarEstado(await api('state'));
  } catch {
    estado.fechado = true;
    desenharVersao();
  }
}

export function redesenhar() {
  if (estado.S) {
    contarUso(estado.S);
    if (!estado.ordemJogos) estado.ordemJogos = ordenarJogos(estado.S);
    desenharTrilho();
    desenharVersao();
    if (estado.pagina === 'inicio') desenharInicio();
    else if (estado.pagina === 'jogos') desenharLista();
    else if (estado.pagina === 'jogo') desenharJogo();
    else if (estado.pagina === 'boost') desenharBoost();
    else if (estado.pagina === 'config') desenharConfig();
    if (estado.dialogoAtual && estado.dialogoAtual.redesenhar) estado.dialogoAtual.redesenhar();
    // The beam follows the state whoever changed it, even while another page is shown.
    feixeSeguirEstado(estado.S);
  }
  avaliarAbertura();
}
