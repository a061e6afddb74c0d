// Game page summary: ping graph, figures and the game's connections.
import { estado } from './estado.js';
import { $, $$, esc } from './base.js';
import { fmtMs, fmtTaxa } from './formatos.js';
import { latJogo, tamanhoDe } from './derivados.js';
import { caixa, valores } from './redesenho.js';
import { atualizarMonitores } from './monitores.js';

// ── summary ──
export function desenharResumo(st, jogo) {
  desenharGrafico(st);
  desenharNumeros(st);
  desenharFluxos(st, jogo);
  atualizarMonitores($('#resumo-monitores'), st.sys);
}

function desenharGrafico(st) {
  const hist = (st.game && st.game.history) || [];
  const total = hist.length;
  const perdidos = hist.filter((s) => s.lost).length;
  const chegaram = total - perdidos;
  let titulo = 'Rivanto ON ' + fmtMs(latJogo(st)) + ' MS';
  let tituloHtml = esc(titulo);
  if (total) {
    tituloHtml += ` | PACOTES <span class="${perdidos ? 'ruim' : 'ok'}">${chegaram}/${total}</span>` + (perdidos ? ' · ' + perdidos + ' perdidos' : '');
  }
  const elT = $('#grafico-titulo');
  if (elT.innerHTML !== tituloHtml) elT.innerHTML = tituloHtml;
  elT.dataset.dica = total ? chegaram + ' de ' + total + ' pacotes de medição chegaram no último minuto' + (perdidos ? ' (' + perdidos + ' perdidos)' : '') : '';
  elT.title = elT.dataset.dica;
  for (const b of $$('#grafico-seletor button')) b.classList.toggle('ativo', b.dataset.escala === estado.escalaGrafico);

  const porMinuto = estado.escalaGrafico === 'm';
  const slots = porMinuto ? 30 : 60;
  const amostras = (porMinuto ? st.minutes || [] : hist).slice(-slots);
  const algumPerdido = amostras.some((s) => s.lost);
  caixa($('#grafico-legenda'), 'leg|' + algumPerdido, () => `<span><i class="com"></i>COM Rivanto</span><span><i class="pacotes"></i>Pacotes</span>` +
    (algumPerdido ? '<span><i class="perdidos"></i>Perdidos</span>' : ''));

  const cv = $('#grafico');
  const { w: cw, h: ch } = tamanhoDe(cv);
  if (!cw || !ch) return;
  const ult = amostras[amostras.length - 1];
  const chave = [cw, ch, estado.escalaGrafico, amostras.length, ult ? ult.at + ult.ms + ult.lost : '', amostras[0] ? amostras[0].at : ''].join('|');
  if (chave === estado.chaveGrafico) return;
  estado.chaveGrafico = chave;
  const dpr = window.devicePixelRatio || 1;
  if (cv.width !== Math.round(cw * dpr) || cv.height !== Math.round(ch * dpr)) {
    cv.width = Math.round(cw * dpr);
    cv.height = Math.round(ch * dpr);
  }
  const c = cv.getContext('2d');
  c.setTransform(dpr, 0, 0, dpr, 0, 0);
  c.clearRect(0, 0, cw, ch);

  const esq = 40, dir = 10, topo = 10, faixaPac = 16, rotulos = 20;
  const plotH = ch - topo - faixaPac - rotulos - 8;
  const plotW = cw - esq - dir;
  const base = topo + plotH;
  const vals = amostras.filter((s) => !s.lost).map((s) => s.ms);
  const max = vals.length ? Math.max(...vals) : 200;
  const min = vals.length ? Math.min(...vals) : 0;
  const alto = Math.ceil((max + 15) / 10) * 10;
  const baixo = Math.max(0, Math.floor((min - 25) / 10) * 10);
  const faixa = alto - baixo || 1;
  const yDe = (v) => topo + plotH * (1 - (v - baixo) / faixa);
  const xDe = (i) => esq + ((i + 0.5) * plotW) / slots;

  c.font = '500 10.5px "JetBrains Mono", monospace';
  c.textBaseline = 'middle';
  c.textAlign = 'right';
  c.lineWidth = 1;
  for (let k = 0; k < 5; k++) {
    const v = baixo + (faixa * k) / 4;
    const y = Math.round(yDe(v)) + 0.5;
    c.strokeStyle = k === 0 ? 'rgba(255,255,255,.12)' : 'rgba(255,255,255,.05)';
    c.beginPath(); c.moveTo(esq, y); c.lineTo(cw - dir, y); c.stroke();
    c.fillStyle = '#8A9099';
    c.fillText(String(Math.round(v)), esq - 8, y);
  }
  c.textAlign = 'center';
  c.textBaseline = 'alphabetic';
  for (let k = 0; k <= 6; k++) {
    const x = esq + (plotW * k) / 6;
    const rot = k === 6 ? 'agora' : '−' + (porMinuto ? 30 - k * 5 + 'm' : 60 - k * 10 + 's');
    c.textAlign = k === 0 ? 'left' : k === 6 ? 'right' : 'center';
    c.fillText(rot, x, ch - 4);
  }

  const inicio = slots - amostras.length;
  const pts = [];
  amostras.forEach((s, j) => { if (!s.lost) pts.push([xDe(inicio + j), yDe(s.ms)]); });
  if (pts.length) {
    const caminho = new Path2D();
    caminho.moveTo(pts[0][0], pts[0][1]);
    for (let i = 1; i < pts.length; i++) {
      const [xa, ya] = pts[i - 1], [xb, yb] = pts[i];
      const mx = (xa + xb) / 2;
      caminho.bezierCurveTo(mx, ya, mx, yb, xb, yb);
    }
    const area = new Path2D(caminho);
    area.lineTo(pts[pts.length - 1][0], base);
    area.lineTo(pts[0][0], base);
    area.closePath();
    const grad = c.createLinearGradient(0, topo, 0, base);
    grad.addColorStop(0, 'rgba(255,90,0,.32)');
    grad.addColorStop(1, 'rgba(255,90,0,0)');
    c.fillStyle = grad;
    c.fill(area);
    // Glow: a wide faint stroke under the line (cheaper than a canvas shadow).
    c.lineJoin = 'round';
    c.lineCap = 'round';
    c.strokeStyle = 'rgba(255,122,46,.18)';
    c.lineWidth = 8;
    c.stroke(caminho);
    c.strokeStyle = '#FF7A2E';
    c.lineWidth = 2.2;
    c.stroke(caminho);
    const [xn, yn] = pts[pts.length - 1];
    c.fillStyle = 'rgba(255,176,32,.25)';
    c.beginPath(); c.arc(xn, yn, 8, 0, Math.PI * 2); c.fill();
    c.fillStyle = '#FFB020';
    c.beginPath(); c.arc(xn, yn, 3.5, 0, Math.PI * 2); c.fill();
  }
  // Packet strip: a small green bar per answer, a full-height red bar per loss.
  const fy = base + 6;
  const bw = Math.max(1.5, plotW / slots - 2);
  amostras.forEach((s, j) => {
    const x = xDe(inicio + j) - bw / 2;
    if (s.lost) { c.fillStyle = '#FF4D4D'; c.fillRect(x, fy, bw, faixaPac); } else { c.fillStyle = '#5BE37D'; c.fillRect(x, fy + faixaPac - 5, bw, 5); }
  });
}

function desenharNumeros(st) {
  const el = $('#jogo-numeros');
  const n = (k, t) => `<div class="numero luz" data-n="${k}"><span class="rotulo-fraco">${t}</span><b data-v="${k}">—</b></div>`;
  caixa(el, 'numeros', () => n('perda', 'Perda de Pacotes') + n('jitter', 'Jitter') + n('perf', 'Performance') +
    n('pevit', 'Perda evitada') + n('jevit', 'Jitter evitado') + n('melhoria', 'Melhoria'));
  const g = st.game || {};
  const b = st.connected && st.baseline && st.baseline.avg > 0 ? st.baseline : null;
  const medido = g.count >= 2 && g.avg > 0;
  let melhoria = '—';
  if (b) {
    const v = g.avg > 0 ? (100 * (b.avg - g.avg)) / b.avg : 0;
    melhoria = g.avg > 0 ? (v > 0 ? v.toFixed(0) + ' %' : '0 %') : '—';
  }
  valores(el, {
    perda: g.count ? (g.lossPct || 0).toFixed(1) + ' %' : '—',
    jitter: medido ? (g.jitter || 0).toFixed(1) + ' MS' : '—',
    perf: medido ? Math.round(g.avg) + ' MS' : '—',
    pevit: b ? Math.max(0, (b.lossPct || 0) - (g.lossPct || 0)).toFixed(1) + ' %' : '—',
    jevit: b ? Math.max(0, (b.jitter || 0) - (g.jitter || 0)).toFixed(1) + ' MS' : '—',
    melhoria,
  });
  el.querySelector('[data-n=melhoria]').classList.toggle('bom', melhoria !== '—' && melhoria !== '0 %');
}

function explicacaoSemFluxos(st) {
  const erro = st.learnError || '';
  if (erro && /pouco espaço/i.test(erro)) return ['O disco C: está quase cheio, por isso não dá para ver as conexões. Libere uns 100 MB (a pasta Downloads costuma ter arquivos grandes). O túnel continua funcionando normalmente.', ''];
  if (erro) return ['O Windows não deixou ver as conexões agora. O Rivanto tenta de novo sozinho; o túnel continua funcionando normalmente.', erro];
  if (st.admin) return ['Entre no jogo: os servidores dele aparecem aqui em alguns segundos.', ''];
  return ['Abra o Rivanto como administrador para ver as conexões do jogo.', ''];
}

function desenharFluxos(st, jogo) {
  const el = $('#jogo-fluxos');
  const fluxos = st.flows || [];
  const cabeca = '<tr><th>Processo</th><th>Banda</th><th>Protocolo</th><th>Serv. do jogo</th></tr>';
  if (!fluxos.length) {
    const [txt, dica] = explicacaoSemFluxos(st);
    caixa(el, 'sem|' + txt + '|' + dica, () => `<h3>Conexões do jogo</h3><table class="tabela"><thead>${cabeca}</thead>
      <tbody><tr><td colspan="4" class="explica"${dica ? ` title="${esc(dica)}"` : ''}>${esc(txt)}</td></tr></tbody></table>`);
    return;
  }
  const procPadrao = (jogo.process && jogo.process[0]) || '—';
  const chave = 'fl|' + fluxos.map((f) => [f.ip, f.port, f.proc, f.tunnel, f.place, f.rateKnown].join(':')).join(',');
  caixa(el, chave, () => `<h3>Conexões do jogo</h3><table class="tabela"><thead>${cabeca}</thead><tbody>${fluxos.map((f, i) => `<tr>
      <td>${esc(f.proc || procPadrao)}</td><td class="mono" data-v="r${i}"></td><td class="mono">UDP</td>
      <td><span class="mono">${esc(f.ip)}:${esc(f.port)}</span> ${f.tunnel ? '<span class="tag acento">Rivanto</span> ' : ''}<span class="c-fraco">${esc(f.place || 'local desconhecido')}</span></td></tr>`).join('')}</tbody></table>`);
  const v = {};
  fluxos.forEach((f, i) => { v['r' + i] = f.rateKnown ? fmtTaxa(f.rate) : '—'; });
  valores(el, v);
}
