// CPU, GPU and RAM monitors.
import { icone } from './base.js';
import { caixa, valores } from './redesenho.js';

// ───────────────────────── PC monitors ─────────────────────────
const ARCO = 188.5; // 270° of a circle of radius 40
function montarMonitores(el) {
  const medidor = (tipo, ic, titulo) => `<div class="cartao monitor luz" data-m="${tipo}">
    <div class="monitor-medidor"><svg viewBox="0 0 100 100"><circle class="trilha" cx="50" cy="50" r="40" fill="none" stroke-width="8" stroke-linecap="round" stroke-dasharray="${ARCO} 251.3"/>
    <circle class="arco" cx="50" cy="50" r="40" fill="none" stroke-width="8" stroke-linecap="round" stroke-dasharray="${ARCO} 251.3" stroke-dashoffset="${ARCO}"/></svg>
    <div class="valor"><span data-v="pct">—</span></div></div>
    <div class="monitor-info"><div class="rotulo-fraco">${icone(ic)} ${titulo}</div><div class="nome" data-v="nome">sem leitura</div><div class="classe" data-v="classe"></div></div></div>`;
  caixa(el, 'monitores', () => medidor('cpu', 'i-cpu', 'CPU') + medidor('gpu', 'i-gpu', 'GPU') +
    `<div class="cartao monitor ram luz"><div class="ram-linha"><span class="rotulo-fraco">${icone('i-ram')} RAM</span><span class="c-fraco" data-v="inst"></span></div>
    <div class="ram-linha"><span class="ram-uso" data-v="uso"></span><span class="mono" data-v="pct"></span></div>
    <div class="ram-barras">${'<i></i>'.repeat(20)}</div></div>`);
}
function classeCarga(p) {
  if (p < 25) return ['carga leve', 'c-bom'];
  if (p < 60) return ['carga normal', 'c-bom'];
  if (p < 85) return ['carga alta', 'c-aviso'];
  return ['carga pesada', 'c-perigo'];
}
function atualizarMedidor(cartao, lido, nome, pct) {
  const arco = cartao.querySelector('.arco');
  const alvo = lido ? Math.max(0, Math.min(100, pct)) : 0;
  const antes = Number(arco.dataset.p || 0);
  if (Math.abs(antes - alvo) > 0.05 || !arco.dataset.p) {
    // Smooth move: 38 ms per point, between 0.7 and 1.8 seconds.
    arco.style.transitionDuration = Math.min(1800, Math.max(700, Math.abs(alvo - antes) * 38)) + 'ms';
    arco.style.strokeDashoffset = String(ARCO * (1 - alvo / 100));
    arco.dataset.p = String(alvo);
  }
  arco.style.stroke = alvo > 90 ? 'var(--perigo)' : 'var(--acento)';
  const [classe, cor] = lido ? classeCarga(alvo) : ['', 'c-fraco'];
  valores(cartao, { pct: lido ? Math.round(alvo) + '%' : '—', nome: lido ? (nome || '—') : 'sem leitura', classe });
  cartao.querySelector('.classe').className = 'classe ' + cor;
}
export function atualizarMonitores(el, sys) {
  montarMonitores(el);
  sys = sys || {};
  const cpuLido = !!(sys.cpuName || sys.cpuPct > 0);
  atualizarMedidor(el.querySelector('[data-m=cpu]'), cpuLido, sys.cpuName, sys.cpuPct || 0);
  atualizarMedidor(el.querySelector('[data-m=gpu]'), !!sys.gpuOk, sys.gpuName, sys.gpuPct || 0);
  const ram = el.querySelector('.ram');
  const total = Number(sys.ramTotalGB) || 0;
  const pct = Number(sys.ramPct) || 0;
  valores(ram, {
    inst: total ? Math.round(total) + ' GB instalados' : 'sem leitura',
    uso: total ? (Number(sys.ramUsedGB) || 0).toFixed(1).replace('.', ',') + ' /' + Math.round(total) + ' GB' : '—',
    pct: total ? Math.round(pct) + '% em uso' : '',
  });
  const acesas = Math.round(pct / 5);
  ram.querySelectorAll('.ram-barras i').forEach((b, i) => {
    const n = i + 1;
    const cls = n > acesas ? '' : n >= 18 ? 'l3' : n >= 13 ? 'l2' : 'l1';
    if (b.className !== cls) b.className = cls;
  });
}
