'use strict';
// Rivanto interface: one page that follows the program's state document, polled once a second.

// ───────────────────────── basics ─────────────────────────
const $ = (sel, raiz = document) => raiz.querySelector(sel);
const $$ = (sel, raiz = document) => Array.from(raiz.querySelectorAll(sel));
const esc = (s) => String(s ?? '').replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }[c]));
const icone = (nome, cls = '') => `<svg class="${cls}"><use href="#${nome}"/></svg>`;

const parametros = new URLSearchParams(location.search);
const TOKEN = lerToken();
const PREVIA_ABERTURA = parametros.has('abertura');
// Public image store for games that only carry a Steam id; the program fills in its address.
const LOJA_STEAM = ((endereco) => (/^https?:\/\/[^/]+$/.test(endereco) ? endereco : ''))(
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

function ler(chave, padrao) {
  try { const v = localStorage.getItem(chave); return v == null ? padrao : v; } catch { return padrao; }
}
function gravar(chave, valor) {
  try { localStorage.setItem(chave, String(valor)); } catch { /* storage full or blocked: not worth a message */ }
}

async function api(rota, dados) {
  const pedido = { method: dados === undefined ? 'GET' : 'POST', headers: { 'X-Zuvel-Token': TOKEN, 'Content-Type': 'application/json' } };
  if (dados !== undefined) pedido.body = JSON.stringify(dados);
  const r = await fetch('/api/' + rota, pedido);
  let corpo = null;
  try { corpo = await r.json(); } catch { corpo = null; }
  if (!r.ok) throw new Error((corpo && (corpo.error || corpo.erro)) || 'erro');
  return corpo;
}

// ───────────────────────── formats ─────────────────────────
function fmtBytes(n) {
  n = Number(n) || 0;
  if (n < 1024) return n + ' B';
  if (n < 1048576) return (n / 1024).toFixed(1) + ' KB';
  return (n / 1048576).toFixed(1) + ' MB';
}
function fmtTaxa(n) {
  n = Number(n) || 0;
  if (n === 0) return '0 B/s';
  if (n < 1024) return Math.round(n) + ' B/s';
  return (n / 1024).toFixed(1) + ' KB/s';
}
const fmtMs = (v) => (v ? String(Math.round(v)) : '—');
function fmtDur(seg) {
  seg = Math.max(0, Math.floor(Number(seg) || 0));
  return Math.floor(seg / 60) + ':' + String(seg % 60).padStart(2, '0') + ' min';
}
const nomeCurto = (nome) => String(nome || '').replace(/\s*\([^)]*\)/g, '').trim();
const semAcento = (s) => String(s || '').normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase();
const pilulaMs = (v) => Math.max(1, Math.round(v)) + ' MS';

// City table for places and the map; the order matters when a place text is searched.
const CIDADES = [
  ['São Paulo', -23.55, -46.63], ['Washington', 38.9, -77.04], ['Manassas', 38.75, -77.47], ['Ashburn', 39.04, -77.49],
  ['Virgínia', 38.75, -77.47], ['Miami', 25.76, -80.19], ['Rio de Janeiro', -22.91, -43.17], ['Fortaleza', -3.73, -38.52],
  ['Porto Alegre', -30.03, -51.23], ['Brasília', -15.79, -47.88], ['Santiago', -33.45, -70.67], ['Buenos Aires', -34.6, -58.38],
  ['Lima', -12.05, -77.04], ['Bogotá', 4.71, -74.07], ['Cidade do México', 19.43, -99.13], ['Dallas', 32.78, -96.8],
  ['Chicago', 41.88, -87.63], ['Atlanta', 33.75, -84.39], ['Nova York', 40.71, -74.01], ['Newark', 40.74, -74.17],
  ['Los Angeles', 34.05, -118.24], ['Seattle', 47.61, -122.33], ['Toronto', 43.65, -79.38], ['Londres', 51.51, -0.13],
  ['Frankfurt', 50.11, 8.68], ['Amsterdã', 52.37, 4.9], ['Paris', 48.86, 2.35], ['Madri', 40.42, -3.7],
  ['Estocolmo', 59.33, 18.07], ['Tóquio', 35.68, 139.69], ['Singapura', 1.35, 103.82], ['Sydney', -33.87, 151.21],
  ['Mumbai', 19.08, 72.88], ['Dubai', 25.2, 55.27], ['Joanesburgo', -26.2, 28.05],
].map(([nome, lat, lon]) => ({ nome, lat, lon }));

// Older entries are ours; the first one is always the running version's.
const NOVIDADES = [
  ['0.9.7', 'Atualizando, com aviso', 'Quando tem versão nova ao abrir, o Rivanto mostra que está atualizando para a versão mais nova e reabre sozinho já atualizado.'],
  ['0.9.6', 'Troca rápida de servidor', 'Se outro servidor ficar mais rápido enquanto você joga, o Rivanto avisa e troca em uns 2 segundos, sem fechar o jogo.'],
  ['0.9.5', 'Rotas que aprendem', 'O Rivanto descobre sozinho servidores novos do jogo e coloca no túnel na próxima conexão.'],
];

// ───────────────────────── derived values ─────────────────────────
const jogoAtualId = (st) => (st.connected ? st.connectedGame : st.selectedGame);
const jogoPorId = (st, id) => (st.games || []).find((g) => g.id === id);
const jogoAtual = (st) => jogoPorId(st, jogoAtualId(st)) || (st.games || [])[0] || { id: '', name: '', region: '', process: [] };
const servidorEmUso = (st) => (st.connected ? st.connectedServer : st.choice);
const servidorPorId = (st, id) => (st.servers || []).find((s) => s.id === id);
const opcoes = (st) => st.options || [];
function opcoesVisiveis(st) {
  const todas = opcoes(st);
  return st.registro && st.registro.estado === 'pronto' ? todas.filter((o) => o.ready || o.current) : todas;
}
const opcaoPorId = (st, id) => opcoes(st).find((o) => o.server === id);
function fluxoPrincipal(st) {
  const f = st.flows || [];
  return f.find((x) => x.port === 5056) || f[0] || null;
}
function lugarDoJogo(st, jogo) {
  const f = fluxoPrincipal(st);
  if (f && f.place) {
    const c = CIDADES.find((c) => f.place.includes(c.nome));
    if (c) return c.nome;
  }
  return /Brasil/.test(jogo.region || '') ? 'São Paulo' : 'Virgínia';
}
const latJogo = (st) => (st.game && st.game.avg) || 0;
const semAcessoRotulo = (st) => (st.registro && st.registro.estado === 'pedindo' ? 'liberando' : 'sem acesso');
function notaDeAcesso(st) {
  const r = st.registro || {};
  if (r.estado === 'pedindo') return 'Liberando o acesso deste PC aos servidores…';
  if (r.estado === 'erro') return 'Não consegui liberar o acesso deste PC (' + (r.erro || '') + '). Tento de novo em 1 minuto.';
  return 'Este PC ainda não tem acesso a este servidor.';
}

function capaUrl(jogo, larga) {
  if (jogo.cover) return larga ? (jogo.hero || jogo.cover) : jogo.cover;
  if (jogo.steam && LOJA_STEAM) return `${LOJA_STEAM}/steam/apps/${encodeURIComponent(jogo.steam)}/${larga ? 'library_hero.jpg' : 'library_600x900.jpg'}`;
  return '';
}
function capaHtml(jogo, larga, cls = '') {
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
  if (mudou && S) { chaveGrafico = ''; redesenhar(); }
});
function tamanhoDe(el) {
  if (!tamanhos.has(el)) {
    tamanhos.set(el, { w: el.clientWidth, h: el.clientHeight });
    observador.observe(el);
  }
  return tamanhos.get(el);
}

// ───────────────────────── state and redraw ─────────────────────────
let S = null; // last state document
let fechado = false;
let pagina = 'inicio';
let seletorAberto = false;
let bannerMsg = '';
// The state's own message that a failed action's message replaced: it may not come back over it,
// only a different one from the program may.
let bannerSuperado = '';
let chaves = new WeakMap();

// A box is rebuilt only when the key describing its content changed.
function caixa(el, chave, construir) {
  if (chaves.get(el) === chave) return false;
  el.innerHTML = construir();
  // The content policy refuses style attributes in markup; colours go through the style object.
  for (const c of el.querySelectorAll('[data-acc]')) c.style.setProperty('--acc', c.dataset.acc);
  chaves.set(el, chave);
  return true;
}
function valores(el, mapa) {
  for (const [k, v] of Object.entries(mapa)) {
    const alvo = el.querySelector(`[data-v="${k}"]`);
    if (alvo && alvo.textContent !== v) alvo.textContent = v;
  }
}

function usarEstado(st) {
  if (!st || typeof st !== 'object') return;
  // Traffic is judged between two states from the program, never on a redraw of the same one.
  if (st.connected) {
    trafegoAgora = rxAnterior != null && st.rxBytes > rxAnterior;
    rxAnterior = st.rxBytes;
  } else {
    trafegoAgora = false;
    rxAnterior = null;
  }
  S = st;
  fechado = false;
  redesenhar();
}

async function buscarEstado() {
  try {
    usarEstado(await api('state'));
  } catch {
    fechado = true;
    desenharVersao();
  }
}

let ultimoRedesenho = 0;
function redesenhar() {
  if (S) {
    contarUso(S);
    if (!ordemJogos) ordemJogos = ordenarJogos(S);
    desenharTrilho();
    desenharVersao();
    if (pagina === 'inicio') desenharInicio();
    else if (pagina === 'jogos') desenharLista();
    else if (pagina === 'jogo') desenharJogo();
    if (dialogoAtual && dialogoAtual.redesenhar) dialogoAtual.redesenhar();
    // The beam follows the state whoever changed it, even while another page is shown.
    feixeSeguirEstado(S);
  }
  avaliarAbertura();
}

// ───────────────────────── use counting ─────────────────────────
let uso = {};
try { uso = JSON.parse(ler('zuvel.uso', '{}')) || {}; } catch { uso = {}; }
if (typeof uso !== 'object' || Array.isArray(uso)) uso = {};
function contarUso(st) {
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
let ordemJogos = null;
function ordenarJogos(st) {
  return (st.games || []).map((g, i) => ({ g, i, m: Number(uso[g.id]) || 0 }))
    .sort((a, b) => b.m - a.m || a.i - b.i).map((x) => x.g.id);
}
const jogosOrdenados = (st) => (ordemJogos || []).map((id) => jogoPorId(st, id)).filter(Boolean)
  .concat((st.games || []).filter((g) => !(ordemJogos || []).includes(g.id)));

// ───────────────────────── navigation ─────────────────────────
function irPara(p) {
  if (p === 'servidores') { abrirSeletor(); return; }
  if (p === 'ram') p = 'boost';
  if (p === 'sair') { abrirAviso('i-sair', 'Sair da conta', 'Você ainda não entrou com uma conta neste PC.'); return; }
  if (p === 'inicio' || p === 'jogos') ordemJogos = S ? ordenarJogos(S) : null;
  pagina = p;
  for (const sec of $$('.pagina')) sec.hidden = sec.id !== 'p-' + p;
  const sec = $('#p-' + p);
  if (sec) { sec.style.animation = 'none'; void sec.offsetWidth; sec.style.animation = ''; }
  $('#conteudo').scrollTop = 0;
  if (p === 'boost' || p === 'config' || p === 'conta') desenharEmBreve(p);
  redesenhar();
}

function desenharTrilho() {
  const ativo = seletorAberto ? 'servidores' : pagina;
  for (const b of $$('.trilho-item')) b.classList.toggle('ativo', b.dataset.ir === ativo);
  const ponto = $('#trilho-sair .ponto-tunel');
  ponto.classList.toggle('ligado', !!S.connected);
  const srv = servidorPorId(S, S.connectedServer);
  const dica = S.connected ? 'Túnel ligado · ' + (srv ? srv.name : S.connectedServer) : 'Túnel desligado';
  const small = $('#trilho-sair .rotulo small');
  if (small.textContent !== dica) small.textContent = dica;
}

function desenharVersao() {
  const el = $('#versao');
  let t;
  if (fechado || !S) {
    t = fechado ? 'Rivanto fechado' : '';
  } else {
    t = 'Rivanto ' + S.version;
    if (!S.admin) t += ' · sem administrador (só mede)';
    if (!S.wireguard) {
      const w = S.wgInstalacao || {};
      t += ' · ' + (w.estado === 'instalando' ? 'instalando o WireGuard…' : w.estado === 'erro' ? 'WireGuard: ' + (w.erro || '') : 'WireGuard não encontrado');
    }
  }
  if (el.textContent !== t) el.textContent = t;
  el.classList.toggle('c-perigo', fechado);
}

function desenharEmBreve(p) {
  const titulos = { boost: ['i-foguete', 'Boost FPS'], config: ['i-engrenagem', 'Configurações'], conta: ['i-usuario', 'Minha conta'] };
  const [ic, titulo] = titulos[p];
  caixa($('#p-' + p), 'em-breve', () => `<div class="secao-topo grande"><h1>${titulo}</h1></div>
    <div class="cartao em-breve">${icone(ic, 'dialogo-icone')}<div>
    <h3>${titulo}</h3><p class="c-fraco">Esta área chega numa das próximas versões do Rivanto.</p></div></div>`);
}

// ───────────────────────── window bar ─────────────────────────
const temJanela = typeof window.zuvelJanela === 'function';
async function janela(acao) {
  if (!temJanela) return;
  try {
    const r = await window.zuvelJanela(acao);
    if (r && typeof r === 'object') {
      document.body.classList.toggle('maximizada', !!r.maximizada);
      document.body.classList.toggle('janela-arredondada', r.cantos === 'regiao' && !r.maximizada);
      const b = $('#b-maximizar');
      b.dataset.dica = r.maximizada ? 'Restaurar' : 'Maximizar';
      b.setAttribute('aria-label', b.dataset.dica);
      b.innerHTML = icone(r.maximizada ? 'i-restaurar' : 'i-maximizar');
    }
  } catch { /* the window went away */ }
}
async function pedirFechar() {
  const ligado = !!(S && S.connected);
  const ok = await confirmar({
    icone: 'i-fechar', titulo: 'Deseja fechar o Rivanto?',
    texto: ligado ? 'O túnel está ligado e vai ser desligado. O jogo volta para a internet direta.' : 'O Rivanto vai ser fechado. Para usar de novo, é só abrir pelo atalho.',
    botao: ligado ? 'Desligar e fechar' : 'Fechar', perigo: ligado,
  });
  if (ok) janela('fechar');
}
if (temJanela) {
  $('#barra').hidden = false;
  document.body.classList.add('com-barra');
  janela('info');
} else {
  $('.abertura-janela').hidden = true;
}
document.addEventListener('mousedown', (e) => {
  if (e.button !== 0 || !temJanela) return;
  const area = e.target.closest('[data-arrastar]');
  if (!area || e.target.closest('button')) return;
  if (e.detail === 2) janela('maximizar');
  else if (e.detail === 1) janela('arrastar');
});
for (const b of $$('.barra-botao[data-dica]')) b.setAttribute('aria-label', b.dataset.dica);

// ───────────────────────── dialogs ─────────────────────────
let dialogoAtual = null;
function abrirDialogo(html, opcoesDialogo = {}) {
  fecharDialogo(false);
  const veu = $('#modal');
  veu.innerHTML = `<div class="dialogo ${opcoesDialogo.largo ? 'largo' : ''}" role="dialog" aria-modal="true">${html}</div>`;
  veu.hidden = false;
  dialogoAtual = { ...opcoesDialogo, el: veu.firstElementChild };
  const foco = veu.querySelector('[autofocus]') || veu.querySelector('.dialogo-botoes button:last-child');
  if (foco) foco.focus();
  return dialogoAtual.el;
}
function fecharDialogo(cancelado = true) {
  const d = dialogoAtual;
  if (!d) return;
  dialogoAtual = null;
  $('#modal').hidden = true;
  $('#modal').innerHTML = '';
  if (d.aoFechar) d.aoFechar(cancelado);
  if (S) redesenhar();
}
document.addEventListener('keydown', (e) => {
  if (e.key === 'Escape' && dialogoAtual) { e.preventDefault(); fecharDialogo(true); }
});

function confirmar({ icone: ic = 'i-alerta', titulo, texto, botao = 'Sim', perigo = false }) {
  return new Promise((resolver) => {
    let resposta = false;
    const el = abrirDialogo(`<div class="dialogo-icone ${perigo ? 'perigo' : ''}">${icone(ic)}</div>
      <h2>${esc(titulo)}</h2><p>${esc(texto)}</p>
      <div class="dialogo-botoes"><button class="botao fantasma" data-r="nao">Cancelar</button>
      <button class="botao ${perigo ? 'perigo' : ''}" data-r="sim">${esc(botao)}</button></div>`, { aoFechar: () => resolver(resposta) });
    el.addEventListener('click', (e) => {
      const b = e.target.closest('[data-r]');
      if (!b) return;
      resposta = b.dataset.r === 'sim';
      fecharDialogo(!resposta);
    });
  });
}
function abrirAviso(ic, titulo, texto) {
  const el = abrirDialogo(`<div class="dialogo-icone">${icone(ic)}</div><h2>${esc(titulo)}</h2><p>${esc(texto)}</p>
    <div class="dialogo-botoes"><button class="botao" data-fechar>Entendi</button></div>`);
  el.querySelector('[data-fechar]').onclick = () => fecharDialogo();
}

// Server picker: the ranked list; the world map view is a plain panel for now.
const seletor = { marcado: null, vista: 'lista' };
function abrirSeletor() {
  seletorAberto = true;
  seletor.marcado = null;
  seletor.vista = 'lista';
  const el = abrirDialogo(`<div class="seletor-cabeca"><div><h2>Servidores<br>Regiões</h2><p class="c-fraco">Escolha a melhor opção para você</p></div>
      <button class="barra-botao" data-r="fechar" aria-label="Fechar">${icone('i-fechar')}</button></div>
    <div class="seletor-corpo"><div class="seletor-menu"><span class="rotulo-fraco">Visualização</span>
      <button data-vista="lista">${icone('i-servidor')}Lista</button><button data-vista="mapa">${icone('i-globo')}Mapa-múndi</button></div>
      <div class="seletor-conteudo" id="seletor-conteudo"></div></div>
    <div class="seletor-rodape"><span id="seletor-nota" class="c-fraco"></span><button class="botao" id="seletor-botao"></button></div>`,
  { largo: true, redesenhar: desenharSeletor, aoFechar: () => { seletorAberto = false; } });
  el.classList.add('seletor-dialogo');
  el.addEventListener('click', async (e) => {
    if (e.target.closest('[data-r=fechar]')) { fecharDialogo(); return; }
    const v = e.target.closest('[data-vista]');
    if (v) { seletor.vista = v.dataset.vista; desenharSeletor(); return; }
    const linha = e.target.closest('[data-linha]');
    if (linha) { seletor.marcado = linha.dataset.linha; desenharSeletor(); return; }
    if (e.target.closest('#seletor-botao')) {
      const alvo = seletor.marcado;
      if (!alvo) return;
      const b = $('#seletor-botao');
      b.disabled = true;
      if (await escolher(alvo)) fecharDialogo(false);
      else if (dialogoAtual) desenharSeletor();
    }
  });
  if (S) { desenharTrilho(); desenharSeletor(); }
}
function alvoDoSeletor(st) {
  return seletor.marcado || (st.auto ? 'auto' : st.choice);
}
function desenharSeletor() {
  const st = S;
  const conteudo = $('#seletor-conteudo');
  if (!st || !conteudo) return;
  for (const b of $$('.seletor-menu [data-vista]')) b.classList.toggle('ativo', b.dataset.vista === seletor.vista);
  const jogo = jogoAtual(st);
  const visiveis = opcoesVisiveis(st);
  const melhor = opcoes(st).find((o) => o.best);
  if (seletor.vista === 'lista') {
    const grupos = [];
    for (const o of visiveis) {
      const nome = o.country === 'BR' ? 'Brasil' : 'Estados Unidos';
      let g = grupos.find((x) => x.nome === nome);
      if (!g) grupos.push((g = { nome, itens: [] }));
      g.itens.push(o);
    }
    const linha = (id, cls, badge, nome, sub, tags, est) => `<button class="seletor-linha luz${cls}" data-linha="${esc(id)}">${badge}
      <span class="seletor-texto"><b>${esc(nome)}</b><span>${esc(sub)}</span></span><span class="seletor-tags">${tags}</span><span class="estimativa-p">${esc(est)}</span></button>`;
    const marcadoCls = (id) => (seletor.marcado === id ? ' marcado' : '');
    let html = `<div class="seletor-jogo"><b>${esc(jogo.name)}</b> <span class="c-fraco">${esc('· ' + jogo.region)}</span></div>`;
    html += linha('auto', marcadoCls('auto'), '<span class="pais auto">AUTO</span>', 'Automático',
      'usa sempre o mais rápido agora' + (melhor ? ': ' + nomeCurto(melhor.name) : ''),
      st.auto ? '<span class="tag acento">escolhido</span>' : '', melhor && melhor.estimateMs > 0 ? Math.round(melhor.estimateMs) + ' MS' : '—');
    for (const g of grupos) {
      html += `<div class="seletor-grupo rotulo-fraco">${esc(g.nome)}</div>`;
      for (const o of g.itens) {
        const tags = (o.current ? '<span class="tag bom">conectado</span>' : '') + (o.best ? '<span class="tag acento">mais rápido</span>' : '') +
          (!o.ready ? `<span class="tag">${esc(semAcessoRotulo(st))}</span>` : '');
        html += linha(o.server, marcadoCls(o.server), `<span class="pais ${esc(o.country.toLowerCase())}">${esc(o.country)}</span>`, o.name,
          'Você → ' + (o.hops || []).join(' → ') + ' → jogo', tags, o.estimateMs > 0 ? Math.round(o.estimateMs) + ' MS' : '—');
      }
    }
    caixa(conteudo, 'lista|' + html, () => html);
  } else {
    caixa(conteudo, 'mapa', () => `<div class="rota-medindo mapa-em-breve">O mapa-múndi chega na próxima versão. Use a lista para escolher o servidor.</div>`);
  }
  // Footer: the target is the marked row, else the current choice.
  const alvo = alvoDoSeletor(st);
  const op = alvo === 'auto' ? null : opcaoPorId(st, alvo);
  const b = $('#seletor-botao');
  b.textContent = st.connected ? 'Trocar aqui' : 'Usar este';
  let nota = '';
  if (op && !op.ready) { nota = notaDeAcesso(st); b.disabled = true; } else {
    nota = st.connected ? 'A troca leva uns 2 segundos; o jogo reconecta sozinho.' : '';
    b.disabled = !seletor.marcado;
  }
  $('#seletor-nota').textContent = nota;
}

function abrirAnalise() {
  abrirAviso('i-analise', 'Análise da conexão', 'A análise detalhada do caminho até o servidor do jogo chega na próxima versão.');
}

function abrirImportar(servidor) {
  const el = abrirDialogo(`<div class="dialogo-icone">${icone('i-chave')}</div>
    <h2>Chave de acesso: ${esc(servidor.name)}</h2>
    <p>Cole aqui o arquivo de configuração (.conf) que você recebeu para este servidor, ou escolha o arquivo.</p>
    <input class="arquivo" type="file" accept=".conf,.txt">
    <textarea spellcheck="false" autofocus placeholder="[Interface]&#10;PrivateKey = …&#10;Address = 10.66.0.2/32&#10;&#10;[Peer]&#10;PublicKey = …&#10;Endpoint = 203.0.113.10:24820"></textarea>
    <div class="erro-linha"></div>
    <div class="dialogo-botoes"><button class="botao fantasma" data-r="cancelar">Cancelar</button><button class="botao" data-r="salvar">Salvar chave</button></div>`, { largo: true });
  const texto = el.querySelector('textarea');
  const erro = el.querySelector('.erro-linha');
  el.querySelector('input[type=file]').addEventListener('change', async (e) => {
    const f = e.target.files && e.target.files[0];
    if (f) texto.value = await f.text();
  });
  el.querySelector('[data-r=cancelar]').onclick = () => fecharDialogo();
  const salvar = el.querySelector('[data-r=salvar]');
  salvar.onclick = async () => {
    salvar.disabled = true;
    erro.textContent = '';
    try {
      const st = await api('import', { server: servidor.id, conf: texto.value });
      fecharDialogo(false);
      usarEstado(st);
    } catch (e) {
      erro.textContent = e.message;
      salvar.disabled = false;
    }
  };
}

// ───────────────────────── error banner ─────────────────────────
function mensagemDoEstado(st) {
  if (st.error) return st.error;
  if (st.registro && st.registro.estado === 'erro' && !opcoes(st).some((o) => o.ready)) return notaDeAcesso(st);
  return '';
}
function mostrarErro(msg) {
  bannerMsg = msg;
  bannerSuperado = S ? mensagemDoEstado(S) : '';
  desenharBanner();
}
function desenharBanner() {
  const el = $('#faixa-erro');
  if (S) {
    const doEstado = mensagemDoEstado(S);
    if (doEstado !== bannerSuperado) bannerSuperado = '';
    if (doEstado && doEstado !== bannerSuperado) bannerMsg = doEstado;
  }
  el.hidden = !bannerMsg;
  const span = el.querySelector('span');
  if (span.textContent !== bannerMsg) span.textContent = bannerMsg;
}

// ───────────────────────── opening screen ─────────────────────────
const abertura = { t0: performance.now(), pct: 0, fim: false, timer: 0 };
// No account state is fetched yet, so nothing else holds the opening screen back.
const contaChegou = () => true;
function avaliarAbertura() {
  if (abertura.fim) return;
  const passado = performance.now() - abertura.t0;
  const barra = $('#abertura-barra'), texto = $('#abertura-texto'), pct = $('#abertura-pct');
  if (PREVIA_ABERTURA) {
    barra.style.width = '64%'; pct.textContent = '64%'; texto.textContent = 'Calculando rotas';
    return;
  }
  const servs = (S && S.servers) || [];
  const medidos = servs.filter((s) => s.stats && s.stats.count > 0).length;
  const porServidor = servs.length ? (100 * medidos) / servs.length : 0;
  abertura.pct = Math.max(abertura.pct, porServidor, Math.min(90, passado / 40));
  const todos = servs.length > 0 && medidos === servs.length;
  const pronto = ((todos && passado > 1200) || passado > 6000) && (contaChegou() || passado > 9000);
  if (pronto) abertura.pct = 100;
  const p = Math.floor(abertura.pct);
  barra.style.width = p + '%';
  pct.textContent = p + '%';
  texto.textContent = p < 50 ? 'Medindo os servidores' : p < 100 ? 'Calculando rotas' : 'Pronto';
  if (pronto) {
    abertura.fim = true;
    clearInterval(abertura.timer);
    setTimeout(() => {
      const el = $('#abertura');
      el.classList.add('saindo');
      setTimeout(() => { el.hidden = true; }, 480);
    }, 350);
  }
}
abertura.timer = setInterval(avaliarAbertura, 200);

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
function atualizarMonitores(el, sys) {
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

// ───────────────────────── home page ─────────────────────────
function desenharInicio() {
  const st = S;
  const jogo = jogoAtual(st);
  const hero = $('#inicio-hero');
  caixa(hero, 'hero|' + jogo.id, () => `<div class="hero">${capaHtml(jogo, true)}<div class="hero-texto">
      <div class="hero-rotulo" data-v="rot-cls"><i></i><span data-v="rotulo"></span></div>
      <h1>${esc(jogo.name)}</h1><div class="hero-linha" data-v="linha"></div>
      <button class="botao grande" data-acao="abrir-jogo">${icone('i-raio')}<span data-v="botao"></span></button></div></div>`);
  let linha;
  const lat = latJogo(st);
  if (st.connected) {
    const srv = servidorPorId(st, st.connectedServer);
    linha = 'Via ' + nomeCurto(srv ? srv.name : st.connectedServer) + ' · ' + fmtMs(lat) + ' ms';
  } else {
    const op = opcaoPorId(st, servidorEmUso(st));
    if (op && op.estimateMs > 0) {
      linha = 'Com Rivanto ~' + Math.round(op.estimateMs) + ' ms';
      if (lat > op.estimateMs) linha += ' · direto ' + fmtMs(lat) + ' ms';
    } else linha = jogo.region;
  }
  valores(hero, {
    rotulo: st.connected ? 'Otimizando agora' : st.gameRunning ? 'Jogo aberto' : 'Seu jogo',
    linha, botao: st.connected ? 'Ver conexão' : 'Conectar',
  });
  hero.querySelector('.hero-rotulo').classList.toggle('ligado', !!st.connected);

  desenharCapas($('#inicio-jogos'), jogosOrdenados(st), st);
  atualizarMonitores($('#inicio-monitores'), st.sys);
  desenharNovidades();
}

function desenharCapas(el, lista, st, vazio = '') {
  const atual = jogoAtualId(st);
  const chave = lista.map((g) => g.id).join(',') + '|' + atual + '|' + (st.connected ? st.connectedGame : '');
  caixa(el, chave, () => lista.length ? lista.map((g) => `<button class="capa-cartao luz${g.id === atual ? ' atual' : ''}" data-jogo="${esc(g.id)}">
      <div class="capa-moldura">${capaHtml(g, false)}
      ${st.connected && st.connectedGame === g.id ? '<span class="tag on">ON</span>' : ''}<span class="play">${icone('i-play')}</span></div>
      <div class="capa-info"><b>${esc(g.name)}</b><span>${esc(g.region)}</span></div></button>`).join('')
    : `<div class="vazio">${esc(vazio)}</div>`);
}

async function clicarCapa(id) {
  const st = S;
  if (!st) return;
  if (st.connected && st.connectedGame !== id) {
    irPara('jogo');
    mostrarErro('Desligue o Rivanto antes de trocar de jogo.');
    return;
  }
  if (st.selectedGame === id) { irPara('jogo'); return; }
  try {
    const novo = await api('select', { game: id });
    S = novo;
    irPara('jogo');
  } catch (e) {
    mostrarErro(e.message);
    aviso(e.message);
  }
}

// Short-lived message for failures that happen away from the game page.
function aviso(msg) {
  if (pagina === 'jogo') return;
  let el = $('#aviso-flutuante');
  if (!el) {
    el = document.createElement('div');
    el.id = 'aviso-flutuante';
    el.className = 'faixa-erro';
    document.body.appendChild(el);
  }
  el.innerHTML = icone('i-alerta') + '<span></span>';
  el.querySelector('span').textContent = msg;
  el.hidden = false;
  clearTimeout(el._t);
  el._t = setTimeout(() => { el.hidden = true; }, 5000);
}

function desenharNovidades() {
  const mostrar = ler('zuvel.novidades', '1') === '1';
  const b = $('#b-novidades');
  const rot = mostrar ? 'Ocultar' : 'Mostrar';
  if (b.textContent !== rot) b.textContent = rot;
  caixa($('#inicio-novidades'), 'nov|' + mostrar, () => mostrar ? `<div class="novidades">${NOVIDADES.map(([v, t, p]) =>
    `<div class="cartao novidade luz"><span class="versao-tag">V${esc(v)}</span><h3>${esc(t)}</h3><p>${esc(p)}</p></div>`).join('')}</div>` : '');
}

// ───────────────────────── game list ─────────────────────────
function desenharLista() {
  const st = S;
  const termo = semAcento($('#busca').value.trim());
  const lista = jogosOrdenados(st).filter((g) => semAcento([g.name, g.short, g.region].join(' ')).includes(termo));
  desenharCapas($('#jogos-lista'), lista, st, 'Nenhum jogo com esse nome ainda. Novos jogos chegam nas próximas versões.');
}
$('#busca').addEventListener('input', () => { if (S) desenharLista(); });

// ───────────────────────── game page ─────────────────────────
let aba = ler('zuvel.aba', 'resumo') === 'detalhado' ? 'detalhado' : 'resumo';
let ocupado = false;
let segurarRotaAte = 0;
let escalaGrafico = 's';
let rxAnterior = null;
let trafegoAgora = false;

function desenharJogo() {
  const st = S;
  const jogo = jogoAtual(st);
  const emUso = servidorEmUso(st);
  const srv = servidorPorId(st, emUso);

  caixa($('#jogo-cabeca'), 'cab|' + jogo.id, () => `<button class="voltar" data-ir="inicio" aria-label="Voltar">${icone('i-voltar')}</button>
    ${capaHtml(jogo, false, 'mini-capa')}<div><h1>${esc(jogo.name)}</h1><div class="regiao">${esc(jogo.region)}</div></div>`);

  const faixa = $('#jogo-faixa');
  const pais = srv ? srv.country : '';
  caixa(faixa, ['faixa', emUso, st.auto, aba, pais].join('|'), () => `<button class="chip luz" data-acao="seletor">
      <span class="pais ${esc(pais.toLowerCase())}">${esc(pais || '—')}</span><span>${esc(nomeCurto(srv ? srv.name : emUso))}</span>
      ${st.auto ? '<span class="tag acento">AUTO</span>' : ''}${icone('i-seta')}</button>
    <label class="caixa-marcar"><input type="checkbox" data-acao="abrir-analise">Abrir análise ao conectar</label>
    <button class="botao fantasma luz" data-acao="analise">${icone('i-analise')}Análise da conexão</button>
    <div class="abas"><button data-aba="resumo" class="${aba === 'resumo' ? 'ativo' : ''}">Resumo</button><button data-aba="detalhado" class="${aba === 'detalhado' ? 'ativo' : ''}">Detalhado</button></div>`);
  faixa.querySelector('[data-acao=abrir-analise]').checked = ler('zuvel.abrirAnalise', '0') === '1';

  desenharBanner();
  desenharSugestao(st);

  const mostrarRota = aba === 'resumo' && (!st.connected || Date.now() < segurarRotaAte);
  const mostrarResumo = aba === 'resumo' && !mostrarRota;
  $('#jogo-rota').hidden = !mostrarRota;
  $('#jogo-resumo').hidden = !mostrarResumo;
  $('#jogo-detalhado').hidden = aba !== 'detalhado';
  if (mostrarRota) desenharRota(st, jogo);
  if (mostrarResumo) desenharResumo(st, jogo);
  if (aba === 'detalhado') desenharDetalhado(st, jogo);
  desenharAcoes(st, jogo);
}

function desenharSugestao(st) {
  const el = $('#jogo-sugestao');
  const sug = st.connected && st.suggest ? opcaoPorId(st, st.suggest) : null;
  if (!sug) { caixa(el, 'nada', () => ''); return; }
  caixa(el, 'sug|' + sug.server, () => `<div class="sugestao">${icone('i-raio')}<span data-v="txt"></span>
    <button class="botao" data-acao="trocar-sugerido">Trocar agora</button></div>`);
  const atual = opcaoPorId(st, st.connectedServer);
  const dif = Math.round(((atual && atual.estimateMs) || 0) - (sug.estimateMs || 0));
  valores(el, { txt: 'O servidor ' + nomeCurto(sug.name) + ' está ~' + dif + ' ms mais rápido agora.' });
}

// ── route view ──
function opcaoMostrada(st) {
  return opcaoPorId(st, servidorEmUso(st)) || opcoes(st)[0] || null;
}

function desenharRota(st, jogo) {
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
const feixe = { nivel: 0, modo: 'parado', t0: 0, de: 0, dur: 0, inicial: true, geometria: null, quadro: 0, acesos: [] };
const easeOutCubic = (t) => 1 - Math.pow(1 - t, 3);
const easeInOutQuad = (t) => (t < 0.5 ? 2 * t * t : 1 - Math.pow(-2 * t + 2, 2) / 2);

function feixeSeguirEstado(st) {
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
  } else if (feixe.modo === 'cheio' || feixe.modo === 'enchendo' || (feixe.modo === 'ligando' && !ocupado)) {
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
function passoFeixe(agora) {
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

// ── summary ──
function desenharResumo(st, jogo) {
  desenharGrafico(st);
  desenharNumeros(st);
  desenharFluxos(st, jogo);
  atualizarMonitores($('#resumo-monitores'), st.sys);
}

let chaveGrafico = '';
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
  for (const b of $$('#grafico-seletor button')) b.classList.toggle('ativo', b.dataset.escala === escalaGrafico);

  const porMinuto = escalaGrafico === 'm';
  const slots = porMinuto ? 30 : 60;
  const amostras = (porMinuto ? st.minutes || [] : hist).slice(-slots);
  const algumPerdido = amostras.some((s) => s.lost);
  caixa($('#grafico-legenda'), 'leg|' + algumPerdido, () => `<span><i class="com"></i>COM Rivanto</span><span><i class="pacotes"></i>Pacotes</span>` +
    (algumPerdido ? '<span><i class="perdidos"></i>Perdidos</span>' : ''));

  const cv = $('#grafico');
  const { w: cw, h: ch } = tamanhoDe(cv);
  if (!cw || !ch) return;
  const ult = amostras[amostras.length - 1];
  const chave = [cw, ch, escalaGrafico, amostras.length, ult ? ult.at + ult.ms + ult.lost : '', amostras[0] ? amostras[0].at : ''].join('|');
  if (chave === chaveGrafico) return;
  chaveGrafico = chave;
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

// ── detailed tab ──
function desenharDetalhado(st, jogo) {
  const el = $('#jogo-detalhado');
  const emUso = servidorEmUso(st);
  const srv = servidorPorId(st, emUso);
  const pend = st.connected && st.pending && st.pending.length ? st.pending.join(', ') : '';
  caixa(el, ['det', jogo.id, st.connected, emUso, st.auto, pend].join('|'), () => {
    const ligado = st.connected;
    return `<div class="cartao detalhe-estado">
      <div><span class="tag ${ligado ? 'bom' : ''}">${ligado ? 'Ligado' : 'Desligado'}</span></div>
      <h2>${esc((ligado ? 'Rivanto ligado via ' : 'Pronto para ligar via ') + (srv ? srv.name : emUso))}</h2>
      <p>${esc(ligado ? 'Só o tráfego do ' + jogo.name + ' passa pelo túnel. O resto da sua internet continua normal.'
        : st.auto ? 'Escolha automática: o servidor com o menor ping estimado até o jogo.' : 'Servidor escolhido por você.')}</p>
      ${ligado ? '<p class="mono c-fraco" data-v="trafego"></p>' : ''}
      ${pend ? `<p class="pendente">${esc('Achei servidor novo do jogo (' + pend + '). Desligue e ligue o Rivanto (fora de combate) para ele entrar no túnel.')}</p>` : ''}
      <p class="c-fraco">${esc(jogo.note || '')}</p></div>
    <div class="quatro">
      <div class="cartao luz"><span class="rotulo-fraco">Ping agora</span><b data-v="agora"></b><span data-v="u1"></span></div>
      <div class="cartao luz"><span class="rotulo-fraco">Média 60 s</span><b data-v="media"></b><span data-v="u2"></span></div>
      <div class="cartao luz"><span class="rotulo-fraco">Variação</span><b data-v="var"></b><span data-v="u3"></span></div>
      <div class="cartao luz"><span class="rotulo-fraco">Perda</span><b data-v="perda"></b><span data-v="picos"></span></div></div>
    <div id="det-comparar"></div>
    <div class="cartao"><h3>Servidores Rivanto</h3><div id="det-servidores"></div><div class="nota-direta" data-v="direta"></div></div>`;
  });
  const g = st.game || {};
  const unidade = st.connected ? 'ms, pelo Rivanto' : 'ms, direto';
  const medido = g.avg > 0 && g.count >= 2;
  const v = {
    agora: fmtMs(g.last), media: fmtMs(g.avg), var: medido ? (g.jitter || 0).toFixed(1) : '—',
    perda: g.count ? Math.round(g.lossPct || 0) + '%' : '—', picos: 'picos: ' + (g.spikes || 0),
    u1: unidade, u2: unidade, u3: unidade,
    direta: !st.connected && latJogo(st) ? 'Seu ping direto até o ' + jogo.name + ': ' + Math.round(latJogo(st)) + ' ms. O trecho servidor → jogo é medido no seu PC sempre que você joga pelo Rivanto.' : '',
  };
  if (st.connected) {
    v.trafego = 'Pelo túnel: recebido ' + fmtBytes(st.rxBytes) + ' · enviado ' + fmtBytes(st.txBytes) + (trafegoAgora ? ' · tráfego passando agora' : ' · sem tráfego neste segundo');
  }
  valores(el, v);

  const comp = $('#det-comparar');
  const b = st.baseline;
  if (st.connected && b && b.avg > 0) {
    caixa(comp, 'comp', () => `<h3 class="comparar-titulo">Com e sem Rivanto</h3><div class="comparar"><div class="cartao"><span class="rotulo-fraco">Sem Rivanto</span><b data-v="sem"></b><span class="c-fraco mono" data-v="seml"></span></div>
      <div class="cartao com"><span class="rotulo-fraco">Com Rivanto</span><b data-v="com"></b><span class="c-fraco mono" data-v="coml"></span></div></div>`);
    const linha = (s) => 'variação ' + (s.jitter || 0).toFixed(1) + ' ms · perda ' + Math.round(s.lossPct || 0) + '%';
    valores(comp, { sem: fmtMs(b.avg) + ' ms', seml: linha(b), com: g.count >= 2 ? fmtMs(g.avg) + ' ms' : 'medindo…', coml: g.count >= 2 ? linha(g) : '' });
  } else caixa(comp, 'nada', () => '');

  desenharTabelaServidores(st);
}

function desenharTabelaServidores(st) {
  const el = $('#det-servidores');
  const pedindo = st.registro && st.registro.estado === 'pedindo';
  const melhor = opcoes(st).find((o) => o.best);
  const chave = ['srv', (st.servers || []).map((s) => s.id + ':' + s.imported).join(','), melhor ? melhor.server : '', pedindo,
    opcoes(st).map((o) => o.server + (o.measured ? 'm' : '')).join(',')].join('|');
  caixa(el, chave, () => `<table class="tabela"><thead><tr><th>Servidor</th><th>Seu PC → servidor</th><th>Servidor → jogo</th><th>Estimativa</th><th>Acesso</th><th></th></tr></thead><tbody>
    ${(st.servers || []).map((s, i) => {
      const e = melhor && melhor.server === s.id;
      return `<tr class="${e ? 'destaque' : ''}"><td>${esc(s.name)}${e ? ' <span class="c-bom">(mais rápido)</span>' : ''}</td>
        <td class="mono" data-v="p${i}"></td><td class="mono" data-v="r${i}"></td><td class="mono" data-v="e${i}"></td>
        <td>${s.imported ? '<span class="tag bom">pronto</span>' : `<span class="tag ${pedindo ? 'aviso' : ''}">${esc(semAcessoRotulo(st))}</span>`}</td>
        <td>${!s.imported && !pedindo ? `<button class="botao fantasma luz" data-importar="${esc(s.id)}">${icone('i-chave')}Importar chave</button>` : ''}</td></tr>`;
    }).join('')}</tbody></table>`);
  const v = {};
  (st.servers || []).forEach((s, i) => {
    const o = opcaoPorId(st, s.id);
    const p = s.stats && s.stats.avg;
    v['p' + i] = p ? Math.round(p) + ' ms' : '—';
    v['r' + i] = o && o.relayMs ? Math.round(o.relayMs) + ' ms' + (o.measured ? ' (medido)' : '') : '—';
    v['e' + i] = o && o.estimateMs > 0 ? '~' + Math.round(o.estimateMs) + ' ms' : '—';
  });
  valores(el, v);
}

// ── action bar ──
function desenharAcoes(st, jogo) {
  const el = $('#jogo-acoes');
  caixa(el, 'acoes|' + jogo.id, () => `${capaHtml(jogo, false, 'mini-capa')}
    <div class="acoes-jogo"><b>${esc(jogo.name)}</b><span data-v="linha"></span></div>
    <label class="caixa-marcar" title="Liga o Rivanto sozinho quando o jogo abrir."><input type="checkbox" data-acao="auto">Conexão automática</label>
    <button class="botao fantasma troca luz" data-acao="troca">${icone('i-troca')}<span data-v="troca"></span></button>
    <button class="botao grande" data-acao="conectar">${icone('i-raio')}<span data-v="conectar"></span></button>`);
  const linha = st.connected ? 'otimizado há ' + fmtDur(st.connectedFor) : st.gameRunning ? 'jogo aberto' : 'pronto para conectar';
  const sug = st.connected && st.suggest ? servidorPorId(st, st.suggest) : null;
  let rotulo;
  if (ocupado) rotulo = st.connected ? 'Desligando…' : 'Conectando…';
  else rotulo = st.connected ? 'Desconectar' : 'Conectar';
  valores(el, { linha, troca: sug ? 'Trocar para ' + nomeCurto(sug.name) : 'Troca rápida de servidor', conectar: rotulo });
  el.querySelector('.acoes-jogo span').classList.toggle('ligado', !!st.connected);
  el.querySelector('.troca').classList.toggle('sugerida', !!sug);
  const b = el.querySelector('[data-acao=conectar]');
  b.disabled = ocupado;
  b.classList.toggle('perigo', !!st.connected);
  const auto = el.querySelector('[data-acao=auto]');
  if (document.activeElement !== auto) auto.checked = !!st.autoConnect;
}

async function alternarConexao() {
  if (ocupado || !S) return;
  const ligar = !S.connected;
  const jogoId = jogoAtualId(S);
  ocupado = true;
  bannerMsg = '';
  if (ligar) { feixe.de = feixe.nivel; feixe.t0 = performance.now(); feixe.modo = 'ligando'; if (!feixe.quadro) feixe.quadro = requestAnimationFrame(passoFeixe); }
  redesenhar();
  try {
    const st = ligar ? await api('connect', { game: jogoId, server: 'auto' }) : await api('disconnect');
    ocupado = false;
    if (ligar) {
      segurarRotaAte = Date.now() + 1900;
      setTimeout(redesenhar, 1950);
    }
    usarEstado(st);
    if (ligar && ler('zuvel.abrirAnalise', '0') === '1') abrirAnalise();
  } catch (e) {
    ocupado = false;
    mostrarErro(e.message);
    redesenhar();
    buscarEstado();
  }
}

async function escolher(servidor) {
  if (!S) return;
  bannerMsg = '';
  desenharBanner();
  try {
    usarEstado(await api('choose', { game: jogoAtualId(S), server: servidor }));
    return true;
  } catch (e) {
    mostrarErro(e.message);
    aviso(e.message);
    buscarEstado();
    return false;
  }
}

async function mudarAuto(valor) {
  try {
    usarEstado(await api('settings', { autoConnect: valor }));
  } catch (e) {
    mostrarErro(e.message);
    buscarEstado();
  }
}

// ───────────────────────── events ─────────────────────────
document.addEventListener('click', (e) => {
  const alvo = e.target.closest('[data-ir],[data-acao],[data-jogo],[data-aba],[data-escala],[data-janela],[data-importar],#b-novidades,#b-suporte,#b-notificacoes');
  if (!alvo) return;
  if (alvo.dataset.janela) {
    if (alvo.dataset.janela === 'fechar') pedirFechar();
    else janela(alvo.dataset.janela);
    return;
  }
  if (alvo.dataset.ir) { irPara(alvo.dataset.ir); return; }
  if (alvo.dataset.jogo) { clicarCapa(alvo.dataset.jogo); return; }
  if (alvo.dataset.aba) {
    aba = alvo.dataset.aba;
    gravar('zuvel.aba', aba);
    redesenhar();
    return;
  }
  if (alvo.dataset.escala) { escalaGrafico = alvo.dataset.escala; chaveGrafico = ''; redesenhar(); return; }
  if (alvo.dataset.importar) {
    const s = S && servidorPorId(S, alvo.dataset.importar);
    if (s) abrirImportar(s);
    return;
  }
  if (alvo.id === 'b-suporte') { irPara('conta'); return; }
  if (alvo.id === 'b-notificacoes') { abrirAviso('i-sino', 'Notificações', 'Nenhuma notificação no momento.'); return; }
  if (alvo.id === 'b-novidades') {
    gravar('zuvel.novidades', ler('zuvel.novidades', '1') === '1' ? '0' : '1');
    redesenhar();
    return;
  }
  switch (alvo.dataset.acao) {
    case 'abrir-jogo': irPara('jogo'); break;
    case 'seletor': abrirSeletor(); break;
    case 'analise': abrirAnalise(); break;
    case 'conectar': alternarConexao(); break;
    case 'trocar-sugerido': if (S && S.suggest) escolher(S.suggest); break;
    case 'troca':
      if (S && S.connected && S.suggest) escolher(S.suggest);
      else abrirSeletor();
      break;
    default: break;
  }
});
document.addEventListener('change', (e) => {
  const a = e.target.dataset && e.target.dataset.acao;
  if (a === 'abrir-analise') gravar('zuvel.abrirAnalise', e.target.checked ? '1' : '0');
  if (a === 'auto') mudarAuto(e.target.checked);
});
document.addEventListener('pointermove', (e) => {
  const el = e.target.closest && e.target.closest('.luz');
  if (!el) return;
  const r = el.getBoundingClientRect();
  el.style.setProperty('--mx', (e.clientX - r.left).toFixed(0) + 'px');
  el.style.setProperty('--my', (e.clientY - r.top).toFixed(0) + 'px');
}, { passive: true });
let timerResize = 0;
window.addEventListener('resize', () => {
  clearTimeout(timerResize);
  timerResize = setTimeout(() => { chaves = new WeakMap(); chaveGrafico = ''; redesenhar(); }, 60);
});

// ───────────────────────── start ─────────────────────────
avaliarAbertura();
buscarEstado();
setInterval(buscarEstado, 1000);
