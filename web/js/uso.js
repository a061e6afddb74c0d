// Play time per game, kept in the browser, which orders the game covers.
import { estado } from './estado.js';
import { gravar, ler } from './base.js';
import { jogoPorId } from './derivados.js';

// ───────────────────────── use counting ─────────────────────────
let ultimoRedesenho = 0;
let uso = {};
try { uso = JSON.parse(ler('zuvel.uso', '{}')) || {}; } catch { uso = {}; }
if (typeof uso !== 'object' || Array.isArray(uso)) uso = {};
export function contarUso(st) {
  const agora = Date.now();
  if (ultimoRedesenho) {
    // A computer that slept must not earn hours of play: one minute per redraw at most.
    const minutos = Math.min(60000, Math.max(0, agora - ultimoRedesenho)) / 60000;
    const id = st.connected ? st.connectedGame : (st.gameRunning ? st.selectedGame : '');
    if (id && minutos > 0) {
      uso[id] = (Number(uso[id]) || 0) + minutos;
      gravar('zuvel.uso', JSON.stringify(uso));
    }
  }
  ultimoRedesenho = agora;
}
export function ordenarJogos(st) {
  return (st.games || []).map((g, i) => ({ g, i, m: Number(uso[g.id]) || 0 }))
    .sort((a, b) => b.m - a.m || a.i - b.i).map((x) => x.g.id);
}
export const jogosOrdenados = (st) => (estado.ordemJogos || []).map((id) => jogoPorId(st, id)).filter(Boolean)
  .concat((st.games || []).filter((g) => !(estado.ordemJogos || []).includes(g.id)));
