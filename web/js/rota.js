// Game page route view: the drawn path to the game and the beam running along it.
import { estado } from './estado.js';
import { $, esc, icone } from './base.js';
import { fmtMs, nomeCurto, pilulaMs } from './formatos.js';
import { capaUrl, latJogo, lugarDoJogo, opcaoPorId, opcoes, opcoesVisiveis, servidorEmUso, servidorPorId, tamanhoDe } from './derivados.js';
import { caixa, valores } from './redesenho.js';
import { atualizarMonitores } from './monitores.js';

// ── route view ──
function opcaoMostrada(st) {
  return opcaoPorId(st, servidorEmUso(st)) || opcoes(st)[0] || null;
}

export function desenharRota(st, jogo) {
  const el = $('#jogo-rota');
  const emUso = servidorEmUso(st);
  const srv = servidorPorId(st, emUso);
  caixa(el, 'rota|' + jogo.id, () => `<div class="rota-topo">
      <div class="cartao luz"><span class="rotulo-fraco">${icone('i-info')} Região</span><h3>A região do jogo manda no ping</h3><p>${esc(jogo.note || jogo.region)}</p></div>
      <div class="cartao luz"><span class="rotulo-fraco">${icone('i-servidor')} Escolha de servidor</span>
        <div class="escolha"><span class="pais" data-v="pais"></span><div class="escolha-nome"><div class="nome" data-v="srv"></div></div>
        <div class="estimativa"><span data-v="est"></span><small>MS</small></div></div>
        <button class="botao fantasma luz escolher-outro" data-acao="seletor">${icone('i-troca')}Escolher outro servidor</button></div></div>
    <div class="cartao rota-cartao"><div class="rota-cabeca"><span class="rotulo-fraco">${icone('i-rota')} Caminho do seu jogo</span>
      <div class="rota-estimativa"><div class="rotulo-fraco">PING ESTIMADO</div><div class="estimativa"><span data-v="est2"></span><small>MS</small></div></div></div>
      <div class="rota-desenho" id="rota-desenho"></div>
      <div class="rota-rodape" data-v="rodape"></div></div>
    <div class="monitores" id="rota-monitores"></div>`);
  const op = opcaoMostrada(st);
  const paisEl = el.querySelector('[data-v=pais]');
  const pais = srv ? srv.country : (op ? op.country : '');
  paisEl.className = 'pais ' + pais.toLowerCase();
  const est = op && op.estimateMs > 0 ? String(Math.round(op.estimateMs)) : '—';
  let rodape = st.auto ? 'Escolha automática: o Rivanto usa o caminho mais rápido agora. ' : 'Servidor escolhido por você. ';
  const lat = st.connected ? (st.direct && st.direct.ms) || 0 : latJogo(st);
  if (lat) rodape += 'Sem o Rivanto, seu ping até o jogo está em ' + Math.round(lat) + ' ms.';
  valores(el, { pais: pais || '—', srv: nomeCurto(srv ? srv.name : emUso), est, est2: est, rodape });
  desenharFiguraRota(st, jogo, op);
  atualizarMonitores($('#rota-monitores'), st.sys);
}

// Route picture geometry. Returns the nodes, links and pills for the shown option.
function planoRota(st, jogo, op, w, h) {
  const meioY = h / 2 - 4;
  const x0 = 70, x1 = w - 90;
  const hops = op.hops || [];
  const nos = [{ tipo: 'voce', x: x0, titulo: 'Você', sub: (st.location && st.location.city) || 'seu PC' }];
  hops.forEach((cidade, i) => {
    const x = x0 + ((x1 - x0) * (i + 1)) / (hops.length + 1);
    nos.push({ tipo: 'hop', x, titulo: cidade, sub: i === hops.length - 1 ? nomeCurto(op.name) : 'entrada Rivanto' });
  });
  nos.push({ tipo: 'jogo', x: x1, titulo: jogo.name, sub: lugarDoJogo(st, jogo) });
  // Figures on the links between consecutive nodes.
  const links = new Array(nos.length - 1).fill(0);
  links[0] = op.pingMs || 0;
  if (hops.length === 1) links[1] = op.relayMs || 0;
  else if (hops.length >= 2) {
    const ultima = hops[hops.length - 1];
    const vizinho = (st.servers || []).find((s) => s.hops && s.hops.length === 1 && s.hops[0] === ultima &&
      s.relayToGameMs && s.relayToGameMs[jogo.id] > 0 && s.relayToGameMs[jogo.id] < op.relayMs);
    if (vizinho) {
      const trecho = vizinho.relayToGameMs[jogo.id];
      links[links.length - 1] = trecho;
      links[links.length - 2] = op.relayMs - trecho;
    } else links[1] = op.relayMs || 0;
  }
  return { meioY, x0, x1, nos, links };
}

function desenharFiguraRota(st, jogo, op) {
  const box = $('#rota-desenho');
  if (!op) {
    caixa(box, 'medindo', () => '<div class="rota-medindo">Medindo os servidores…</div>');
    return;
  }
  const t = tamanhoDe(box);
  const bw = t.w || 1000, bh = t.h || 260;
  // At least 1000 × 240 units, widened to fill the box, never scaled more than 1.25 times.
  const esc1 = Math.min(1.25, bw / 1000, bh / 240);
  const w = bw / esc1, h = bh / esc1;
  const plano = planoRota(st, jogo, op, w, h);
  const alts = opcoesVisiveis(st).filter((o) => o.ready && o.server !== op.server).slice(0, 2);
  const img = capaUrl(jogo, false);
  const chave = ['fig', Math.round(w), Math.round(h), jogo.id, op.server, op.hops.join('>'), plano.links.map((v) => (v > 0 ? 1 : 0)).join(''),
    alts.map((a) => a.server).join(','), plano.nos[0].sub, plano.nos[plano.nos.length - 1].sub, img].join('|');
  const novo = caixa(box, chave, () => svgRota(st, jogo, op, plano, alts, w, h, img));
  if (novo) feixe.geometria = { x0: plano.x0, x1: plano.x1, nos: plano.nos.map((n) => (n.x - plano.x0) / (plano.x1 - plano.x0)) };
  // Numbers change every second; the drawing stays.
  plano.links.forEach((v, i) => pilula(box, 'l' + i, v));
  alts.forEach((a, i) => {
    pilula(box, 'a' + i + 'p', a.pingMs);
    pilula(box, 'a' + i + 'r', a.relayMs);
    const t = box.querySelector(`[data-alt-est="${i}"]`);
    const txt = '~' + fmtMs(a.estimateMs) + ' ms no total';
    if (t && t.textContent !== txt) t.textContent = txt;
  });
  if (novo) aplicarFeixe(false);
}
// A figure not measured yet shows no pill at all rather than a made-up "1 MS".
function pilula(box, id, ms) {
  const g = box.querySelector(`[data-pilula="${id}"]`);
  if (!g) return;
  const conhecido = Number(ms) > 0;
  g.classList.toggle('oculta', !conhecido);
  if (!conhecido) return;
  const txt = pilulaMs(ms);
  const t = g.querySelector('text');
  if (t.textContent === txt) return;
  t.textContent = txt;
  const largura = txt.length * 7.6 + 18;
  const r = g.querySelector('rect');
  r.setAttribute('x', String(-largura / 2));
  r.setAttribute('width', String(largura));
}

function svgRota(st, jogo, op, plano, alts, w, h, img) {
  const { meioY, nos, links } = plano;
  const pil = (id, x, y) => `<g class="r-pilula" data-pilula="${id}" transform="translate(${x.toFixed(1)} ${y.toFixed(1)})"><rect x="-26" y="-12" width="52" height="24" rx="12"/><text text-anchor="middle" dy="4.5"></text></g>`;
  const borda = (n, lado) => n.tipo === 'voce' ? 30 : n.tipo === 'jogo' ? 44 : 78;
  let s = `<svg viewBox="0 0 ${w.toFixed(1)} ${h.toFixed(1)}" preserveAspectRatio="xMidYMid meet" xmlns="http://www.w3.org/2000/svg">
    <defs><linearGradient id="r-grad" x1="0" x2="1"><stop offset="0" stop-color="#FFB020"/><stop offset="1" stop-color="#FF5A00"/></linearGradient>
    <clipPath id="r-clip"><rect x="-38" y="-38" width="76" height="76" rx="16"/></clipPath></defs>`;
  // Alternative paths, faint, above and below.
  const meioX = (plano.x0 + plano.x1) / 2;
  alts.forEach((a, i) => {
    const y = i === 0 ? meioY - 88 : meioY + 88;
    const ya = Math.max(26, Math.min(h - 26, y));
    const xa = meioX;
    const xs = plano.x0 + 30, xe = plano.x1 - 44;
    s += `<g class="r-alt"><path class="r-link" d="M${xs} ${meioY} Q${xs + 60} ${ya} ${xa - 90} ${ya}"/><path class="r-link" d="M${xa + 90} ${ya} Q${xe - 60} ${ya} ${xe} ${meioY}"/>
      <g class="r-no"><rect class="caixa" x="${xa - 90}" y="${ya - 22}" width="180" height="44" rx="12"/>
      <text x="${xa}" y="${ya - 3}" text-anchor="middle">${esc(nomeCurto(a.name))}</text><text class="sub" x="${xa}" y="${ya + 14}" text-anchor="middle" data-alt-est="${i}"></text></g>
      ${pil('a' + i + 'p', (xs + xa - 90) / 2 + 14, ya + (meioY - ya) * 0.35)}${pil('a' + i + 'r', (xa + 90 + xe) / 2 - 14, ya + (meioY - ya) * 0.35)}</g>`;
  });
  // Main links.
  for (let i = 0; i < nos.length - 1; i++) {
    const a = nos[i].x + borda(nos[i]), b = nos[i + 1].x - borda(nos[i + 1]);
    s += `<line class="r-link" x1="${a}" y1="${meioY}" x2="${b}" y2="${meioY}"/>`;
  }
  // The beam, drawn under the nodes.
  s += `<g class="r-feixe-g"><line class="r-feixe-brilho" x1="${plano.x0}" y1="${meioY}" x2="${plano.x0}" y2="${meioY}"/>
    <line class="r-feixe" x1="${plano.x0}" y1="${meioY}" x2="${plano.x0}" y2="${meioY}"/><circle class="r-cabeca" cx="${plano.x0}" cy="${meioY}" r="5" opacity="0"/></g>`;
  nos.forEach((n, i) => {
    if (n.tipo === 'voce') {
      s += `<g class="r-no" data-no="${i}" transform="translate(${n.x} ${meioY})"><circle class="halo" r="30"/><circle class="anel" r="30"/>
        <g class="icone" transform="translate(-13 -13)"><svg width="26" height="26"><use href="#i-pc"/></svg></g>
        <text y="54" text-anchor="middle">${esc(n.titulo)}</text><text class="sub" y="71" text-anchor="middle">${esc(n.sub)}</text></g>`;
    } else if (n.tipo === 'hop') {
      s += `<g class="r-no" data-no="${i}" transform="translate(${n.x} ${meioY})"><rect class="halo" x="-78" y="-28" width="156" height="56" rx="14"/>
        <rect class="caixa" x="-78" y="-28" width="156" height="56" rx="14"/>
        <text y="-3" text-anchor="middle">${esc(n.titulo)}</text><text class="sub" y="15" text-anchor="middle">${esc(n.sub)}</text></g>`;
    } else {
      s += `<g class="r-no jogo" data-no="${i}" transform="translate(${n.x} ${meioY})"><rect class="halo" x="-40" y="-40" width="80" height="80" rx="18"/>
        <rect x="-38" y="-38" width="76" height="76" rx="16" fill="${esc(/^#[0-9a-fA-F]{3,8}$/.test(jogo.accent || '') ? jogo.accent : '#FF5A00')}"/>
        <text class="selo-jogo" y="9" text-anchor="middle">${esc(jogo.short || '')}</text>
        ${img ? `<image href="${esc(img)}" x="-38" y="-38" width="76" height="76" preserveAspectRatio="xMidYMid slice" clip-path="url(#r-clip)"/>` : ''}
        <rect class="moldura" x="-38" y="-38" width="76" height="76" rx="16"/>
        <text y="62" text-anchor="middle">${esc(n.titulo)}</text><text class="sub" y="79" text-anchor="middle">${esc(n.sub)}</text></g>`;
    }
  });
  for (let i = 0; i < links.length; i++) {
    if (!(links[i] > 0)) continue;
    const a = nos[i].x + borda(nos[i]), b = nos[i + 1].x - borda(nos[i + 1]);
    s += pil('l' + i, (a + b) / 2, meioY - 22);
  }
  return s + '</svg>';
}

// ── beam ──
// Level 0..1 along the route; modes: parado, ligando, enchendo, cheio, apagando.
export const feixe = { nivel: 0, modo: 'parado', t0: 0, de: 0, dur: 0, inicial: true, geometria: null, quadro: 0, acesos: [] };
const easeOutCubic = (t) => 1 - Math.pow(1 - t, 3);
const easeInOutQuad = (t) => (t < 0.5 ? 2 * t * t : 1 - Math.pow(-2 * t + 2, 2) / 2);

export function feixeSeguirEstado(st) {
  if (feixe.inicial) {
    // At load the beam shows the state as it is, without animating.
    feixe.inicial = false;
    feixe.nivel = st.connected ? 1 : 0;
    feixe.modo = st.connected ? 'cheio' : 'parado';
    aplicarFeixe(false);
    return;
  }
  if (st.connected) {
    if (feixe.modo !== 'cheio' && feixe.modo !== 'enchendo') feixeIniciar('enchendo');
  } else if (feixe.modo === 'cheio' || feixe.modo === 'enchendo' || (feixe.modo === 'ligando' && !estado.ocupado)) {
    feixeIniciar('apagando');
  }
}
function feixeIniciar(modo) {
  const agora = performance.now();
  const eraCheio = feixe.modo === 'cheio';
  feixe.modo = modo;
  feixe.t0 = agora;
  feixe.de = feixe.nivel;
  if (modo === 'enchendo') feixe.dur = Math.max(250, 700 * (1 - feixe.nivel));
  if (modo === 'apagando') {
    feixe.dur = Math.max(500, 1800 * feixe.nivel);
    if (eraCheio) piscar('.r-feixe-g');
  }
  if (!feixe.quadro) feixe.quadro = requestAnimationFrame(passoFeixe);
}
function piscar(sel) {
  const g = $('#rota-desenho ' + sel);
  if (!g) return;
  g.classList.remove('piscar', 'flash');
  void g.getBoundingClientRect();
  g.classList.add(sel === '.r-feixe-g' ? 'piscar' : 'flash');
}
export function passoFeixe(agora) {
  feixe.quadro = 0;
  const t = agora - feixe.t0;
  let continuar = true;
  if (feixe.modo === 'ligando') {
    // Eases towards 0.8 with a 1.5 s time constant, never backwards.
    const alvo = 0.8 - (0.8 - feixe.de) * Math.exp(-t / 1500);
    feixe.nivel = Math.max(feixe.nivel, Math.min(0.8, alvo));
  } else if (feixe.modo === 'enchendo') {
    const p = Math.min(1, t / feixe.dur);
    feixe.nivel = feixe.de + (1 - feixe.de) * easeOutCubic(p);
    if (p >= 1) {
      feixe.nivel = 1;
      feixe.modo = 'cheio';
      continuar = false;
      aplicarFeixe(true);
      piscar('.r-no.jogo');
      return;
    }
  } else if (feixe.modo === 'apagando') {
    const p = Math.min(1, t / feixe.dur);
    feixe.nivel = feixe.de * (1 - easeInOutQuad(p));
    if (p >= 1) { feixe.nivel = 0; feixe.modo = 'parado'; continuar = false; }
  } else continuar = false;
  aplicarFeixe(true);
  if (continuar) feixe.quadro = requestAnimationFrame(passoFeixe);
}
function aplicarFeixe(animar) {
  const box = $('#rota-desenho');
  const svg = box && box.querySelector('svg');
  if (!svg || !feixe.geometria) return;
  box.dataset.feixe = feixe.modo;
  const { x0, x1, nos } = feixe.geometria;
  const x = x0 + (x1 - x0) * feixe.nivel;
  for (const l of svg.querySelectorAll('.r-feixe, .r-feixe-brilho')) l.setAttribute('x2', x.toFixed(1));
  const cab = svg.querySelector('.r-cabeca');
  cab.setAttribute('cx', x.toFixed(1));
  cab.setAttribute('opacity', feixe.nivel > 0 && feixe.nivel < 1 ? '1' : '0');
  svg.querySelectorAll('.r-no[data-no]').forEach((g) => {
    const i = Number(g.dataset.no);
    const f = nos[i];
    const aceso = i === 0 ? feixe.nivel > 0 : f >= 1 ? feixe.nivel >= 1 : feixe.nivel >= f;
    if (aceso === g.classList.contains('aceso')) return;
    g.classList.toggle('aceso', aceso);
    if (aceso && animar) {
      // Pulses once as the head passes.
      g.classList.remove('pulso');
      void g.getBoundingClientRect();
      g.classList.add('pulso');
      setTimeout(() => g.classList.remove('pulso'), 900);
    }
  });
}
