// "Boost FPS" page: levels, single tweaks, PC Improve (startup programs and cleaner), Clean RAM
// and the restore point.
import { estado } from './estado.js';
import { $, api, esc, gravar, icone, ler } from './base.js';
import { mb } from './formatos.js';
import { caixa, redesenhar, valores } from './redesenho.js';
import { atualizarMonitores } from './monitores.js';
import { confirmar } from './dialogos.js';

const ABAS = [['basico', 'Básico'], ['avancado', 'Avançado'], ['improve', 'PC Improve'], ['ram', 'Clean RAM']];
const GRUPOS = ['Todos', 'Desempenho', 'Gráficos', 'Rede', 'Sistema'];
export const NOMES_NIVEL = { 1: 'Leve', 2: 'Balanceado', 3: 'Máximo' };
const ICONES_LIXO = { lixo: 'i-lixo', globo: 'i-globo', chip: 'i-chip', imagem: 'i-imagem', papel: 'i-papel' };
const ARCO = 188.5; // 270° of a circle of radius 40, as the monitors draw it
const INTERVALO_BOOST = 4000;
const GIRO_MINIMO = 1600;

const pb = {
  boostDados: null,
  limpezaDados: null,
  inicioDados: null,
  inicioErro: '',
  baba: abaValida(ler('zuvel.baba', 'basico')),
  filtroBoost: 'Todos',
  buscaBoost: '',
  nivelMarcado: 0,
  boostOcupado: false,
  boostGirando: false,
  ultimoBoost: 0,
  erroAjuste: {}, // a tweak's own failure, shown beside its switch until it works
  medindo: false,
  limpando: null, // ids being cleaned
  inicioAberto: false,
  inicioMudando: '',
  ramLimpando: false,
  ramResultado: '',
  ramErro: false,
  restaurando: false,
  restauracaoTexto: '',
  msg: { texto: '', erro: false, timer: 0 },
};

function abaValida(a) {
  return ABAS.some(([id]) => id === a) ? a : 'basico';
}

// ───────────────────────── entering and fetching ─────────────────────────
export function entrarBoost(aba) {
  pb.baba = abaValida(aba);
  gravar('zuvel.baba', pb.baba);
  mensagem('');
  buscarBoost();
  if (pb.baba === 'improve') buscarImprove();
}

function escolherAba(aba) {
  pb.baba = abaValida(aba);
  gravar('zuvel.baba', pb.baba);
  if (pb.baba === 'improve') buscarImprove();
  redesenhar();
}

async function buscarBoost() {
  pb.ultimoBoost = Date.now();
  try {
    const r = await api('boost');
    // A reply that started before an action may not undo what the action showed.
    if (!pb.boostOcupado) pb.boostDados = r;
  } catch (e) {
    mensagem(e.message, true);
  }
  redesenhar();
}

// The once-a-second state refresh also refreshes the boost summary, at most every 4 seconds.
export function boostSeguirEstado() {
  if (estado.pagina !== 'boost' || pb.boostOcupado) return;
  if (Date.now() - pb.ultimoBoost >= INTERVALO_BOOST) buscarBoost();
}

async function buscarImprove() {
  if (!pb.limpezaDados) pb.medindo = true;
  const limpeza = api('limpeza').then((r) => { pb.limpezaDados = r; }, (e) => { if (!pb.limpezaDados) pb.limpezaDados = { pastas: [], erro: e.message }; });
  const inicio = api('inicio').then((r) => { pb.inicioDados = r; pb.inicioErro = ''; }, (e) => { pb.inicioErro = e.message; });
  redesenhar();
  await Promise.all([limpeza, inicio]);
  pb.medindo = false;
  redesenhar();
}

// ───────────────────────── message strip ─────────────────────────
function mensagem(texto, erro = false) {
  clearTimeout(pb.msg.timer);
  pb.msg.texto = texto;
  pb.msg.erro = erro;
  if (texto) pb.msg.timer = setTimeout(() => { pb.msg.texto = ''; desenharMensagem(); }, erro ? 10000 : 6000);
  desenharMensagem();
}
function desenharMensagem() {
  const el = $('#boost-msg');
  if (!el) return;
  el.hidden = !pb.msg.texto;
  el.classList.toggle('erro', pb.msg.erro);
  const span = el.querySelector('span');
  if (span.textContent !== pb.msg.texto) span.textContent = pb.msg.texto;
}

// ───────────────────────── boost actions ─────────────────────────
const esperarAte = (t) => new Promise((r) => setTimeout(r, Math.max(0, t - performance.now())));

async function acaoBoost(corpo, textoOk, aplicandoNivel = false) {
  if (pb.boostOcupado) return;
  pb.boostOcupado = true;
  pb.boostGirando = aplicandoNivel;
  const t0 = performance.now();
  redesenhar();
  try {
    const r = await api('boost', corpo);
    if (aplicandoNivel) await esperarAte(t0 + GIRO_MINIMO);
    pb.boostDados = r;
    pb.ultimoBoost = Date.now();
    const erros = Array.isArray(r.erros) ? r.erros : [];
    if (corpo.acao === 'um') {
      if (erros.length) pb.erroAjuste[corpo.id] = erros.join('; ');
      else delete pb.erroAjuste[corpo.id];
    }
    if (erros.length) mensagem('Alguns ajustes não deram certo: ' + erros.join('; '), true);
    else if (textoOk) mensagem(textoOk);
  } catch (e) {
    if (aplicandoNivel) await esperarAte(t0 + GIRO_MINIMO);
    mensagem(e.message, true);
  }
  pb.boostOcupado = false;
  pb.boostGirando = false;
  redesenhar();
}

function aplicarNivel() {
  const n = pb.nivelMarcado;
  if (!n || pb.boostOcupado) return;
  const nome = NOMES_NIVEL[n];
  acaoBoost({ acao: 'nivel', nivel: n }, 'Pronto: nível ' + nome + ' aplicado.' + (n > 1 ? ' Reinicie o PC para valer tudo.' : ''), true);
}

async function desfazerTudo() {
  if (pb.boostOcupado) return;
  const sim = await confirmar({
    icone: 'i-alerta', titulo: 'Desfazer o Boost FPS?',
    texto: 'Todos os ajustes voltam para como estavam antes de você otimizar. Nada do seu PC é apagado.',
    botao: 'Desfazer tudo',
  });
  if (sim) acaoBoost({ acao: 'desfazer' }, 'Tudo voltou como era antes.');
}

async function criarRestauracao() {
  if (pb.restaurando) return;
  pb.restaurando = true;
  pb.restauracaoTexto = 'Criando o ponto de restauração do Windows. Isso pode levar um minuto…';
  redesenhar();
  try {
    const r = await api('boost', { acao: 'restauracao' });
    pb.restauracaoTexto = (r && r.msg) || '';
  } catch (e) {
    pb.restauracaoTexto = e.message;
  }
  pb.restaurando = false;
  redesenhar();
}

// ───────────────────────── PC Improve actions ─────────────────────────
async function mudarInicio(id, ligar, entrada) {
  pb.inicioMudando = id;
  redesenhar();
  try {
    pb.inicioDados = await api('inicio', { id, ligar });
  } catch (e) {
    entrada.checked = !ligar;
    mensagem(e.message, true);
  }
  pb.inicioMudando = '';
  redesenhar();
}

async function limpar(ids) {
  if (pb.limpando || pb.medindo) return;
  pb.limpando = new Set(ids);
  redesenhar();
  try {
    const r = await api('limpeza', { ids });
    const agora = Date.now();
    for (const id of ids) gravar('zuvel.limpou.' + id, agora);
    pb.limpezaDados = { pastas: r.pastas || [] };
    mensagem(r.livre > 0 ? 'Pronto: ' + mb(r.livre) + ' liberados (' + (r.apagados || 0) + ' arquivos).' : 'Pronto: não tinha nada para liberar.');
  } catch (e) {
    mensagem(e.message, true);
  }
  pb.limpando = null;
  redesenhar();
}

export function quandoLimpou(id, agora = Date.now()) {
  const t = Number(ler('zuvel.limpou.' + id, ''));
  if (!t) return 'Nunca limpou';
  const min = Math.round((agora - t) / 60000);
  if (min < 1) return 'Limpou agora';
  if (min < 60) return 'Limpou há ' + min + ' min';
  if (min < 1440) return 'Limpou há ' + Math.round(min / 60) + ' h';
  return 'Limpou há ' + Math.round(min / 1440) + ' dias';
}

// ───────────────────────── Clean RAM action ─────────────────────────
async function limparRam() {
  if (pb.ramLimpando) return;
  pb.ramLimpando = true;
  redesenhar();
  try {
    const r = await api('ram', {});
    const livre = Number(r.livre) || 0;
    pb.ramErro = false;
    pb.ramResultado = livre > 0 ? mb(livre) + ' liberados de ' + r.programas + ' programas.' : 'Pronto. A memória já estava livre.';
    mensagem(livre > 0 ? 'Memória limpa: ' + mb(livre) + ' liberados.' : 'A memória já estava livre.');
  } catch (e) {
    pb.ramErro = true;
    pb.ramResultado = e.message;
  }
  pb.ramLimpando = false;
  redesenhar();
}

// ───────────────────────── drawing ─────────────────────────
const sysAtual = () => (estado.S && estado.S.sys) || (pb.boostDados && pb.boostDados.sys) || {};

function medidorGrande(classe) {
  return `<div class="medidor-grande ${classe}"><svg viewBox="0 0 100 100"><circle class="trilha" cx="50" cy="50" r="40" fill="none" stroke-width="7" stroke-linecap="round" stroke-dasharray="${ARCO} 251.3"/>
    <circle class="arco" cx="50" cy="50" r="40" fill="none" stroke-width="7" stroke-linecap="round" stroke-dasharray="${ARCO} 251.3" stroke-dashoffset="${ARCO}"/></svg>
    <div class="valor"><b data-v="g-pct">0%</b><small data-v="g-legenda"></small></div></div>`;
}
function moverMedidor(el, pct) {
  const arco = el.querySelector('.arco');
  const alvo = Math.max(0, Math.min(100, Number(pct) || 0));
  if (arco.dataset.p !== String(alvo)) {
    arco.style.strokeDashoffset = String(ARCO * (1 - alvo / 100));
    arco.dataset.p = String(alvo);
  }
}

function montarPagina(el) {
  caixa(el, 'boost', () => `<div class="secao-topo grande"><h1>Boost FPS</h1>
      <div class="restauracao"><span class="c-fraco" data-v="restauracao"></span>
      <button class="botao fantasma luz" data-b="restauracao">${icone('i-escudo')}Ponto de restauração</button></div></div>
    <div class="abas-boost">${ABAS.map(([id, nome]) => `<button data-baba="${id}">${nome}</button>`).join('')}</div>
    <div id="boost-msg" class="faixa-msg" hidden>${icone('i-alerta')}<span></span></div>
    <div id="boost-corpo"></div>`);
}

export function desenharBoost() {
  const el = $('#p-boost');
  montarPagina(el);
  for (const b of el.querySelectorAll('[data-baba]')) b.classList.toggle('ativo', b.dataset.baba === pb.baba);
  valores(el, { restauracao: pb.restauracaoTexto });
  el.querySelector('[data-b=restauracao]').disabled = pb.restaurando;
  desenharMensagem();
  const d = pb.boostDados;
  if (d && !pb.nivelMarcado) pb.nivelMarcado = [1, 2, 3].includes(d.recomendado) ? d.recomendado : 1;
  const corpo = $('#boost-corpo');
  if (pb.baba === 'basico') desenharBasico(corpo, d);
  else if (pb.baba === 'avancado') desenharAvancado(corpo, d);
  else if (pb.baba === 'improve') desenharImprove(corpo);
  else desenharRam(corpo, d);
}

function desenharBasico(el, d) {
  caixa(el, 'basico', () => `<div class="basico-grade">
      <div class="cartao basico-medidor">${medidorGrande('boost')}</div>
      <div class="cartao seu-pc"><h3>Seu PC</h3>
        <div class="seu-pc-linha">${icone('i-cpu')}<span>CPU</span><b data-v="cpu"></b></div>
        <div class="seu-pc-linha">${icone('i-gpu')}<span>GPU</span><b data-v="gpu"></b></div>
        <div class="seu-pc-linha">${icone('i-ram')}<span>RAM</span><b data-v="ram"></b></div></div></div>
    <div class="niveis">${[1, 2, 3].map((n) => `<button class="cartao nivel luz" data-nivel="${n}">
      <span class="tag acento" data-v="rec${n}"></span><h3 data-v="nome${n}">${NOMES_NIVEL[n]}</h3>
      <p class="c-fraco" data-v="para${n}"></p><span class="mono" data-v="conta${n}"></span></button>`).join('')}</div>
    <div class="basico-acoes"><button class="botao grande" data-b="aplicar">${icone('i-raio')}<span data-v="aplicar"></span></button>
      <button class="botao fantasma" data-b="desfazer">Desfazer tudo</button>
      <span class="c-aviso" data-v="reiniciar"></span></div>
    <div class="monitores" id="boost-monitores"></div>`);
  const sys = sysAtual();
  const niveis = (d && d.niveis) || [];
  const marcado = niveis.find((n) => n.n === pb.nivelMarcado);
  const jaAplicado = !!(marcado && marcado.ligados >= marcado.total);
  let aplicar = 'Otimizar com ' + NOMES_NIVEL[pb.nivelMarcado || 1];
  if (pb.boostOcupado) aplicar = 'Aplicando…';
  else if (jaAplicado) aplicar = marcado.nome + ' já aplicado';
  const v = {
    'g-pct': (d ? d.pct || 0 : 0) + '%',
    'g-legenda': pb.boostGirando ? 'otimizando…' : pb.boostOcupado ? 'voltando…' : '% otimizado',
    cpu: sys.cpuName || '—',
    gpu: sys.gpuName || '—',
    ram: sys.ramTotalGB ? Math.round(sys.ramTotalGB) + ' GB' : '—',
    aplicar,
    reiniciar: d && d.reiniciar ? 'Alguns ajustes só valem depois de reiniciar o PC.' : '',
  };
  for (const n of [1, 2, 3]) {
    const info = niveis.find((x) => x.n === n);
    v['nome' + n] = (info && info.nome) || NOMES_NIVEL[n];
    v['para' + n] = (info && info.para) || '';
    v['conta' + n] = info ? info.ligados + '/' + info.total + ' ajustes' : '';
    v['rec' + n] = d && d.recomendado === n ? 'Recomendado para o seu PC' : '';
  }
  valores(el, v);
  for (const b of el.querySelectorAll('[data-nivel]')) b.classList.toggle('marcado', Number(b.dataset.nivel) === pb.nivelMarcado);
  for (const t of el.querySelectorAll('[data-v^=rec]')) t.hidden = !t.textContent;
  const medidor = el.querySelector('.medidor-grande');
  moverMedidor(medidor, d ? d.pct : 0);
  medidor.classList.toggle('girando', pb.boostGirando);
  medidor.classList.toggle('aceso', pb.boostGirando || (d && d.pct > 0));
  const b = el.querySelector('[data-b=aplicar]');
  b.disabled = !d || pb.boostOcupado || jaAplicado;
  el.querySelector('[data-b=desfazer]').hidden = !(d && d.ligados > 0);
  atualizarMonitores($('#boost-monitores'), estado.S && estado.S.sys);
}

// The card list is rebuilt only when the filtered set changes; switches, busy and errors are
// set in place so a redraw of the full list stays cheap.
function desenharAvancado(el, d) {
  caixa(el, 'avancado', () => `<div class="avancado-topo"><div class="seletor">${GRUPOS.map((g) => `<button data-grupo="${g}">${g}</button>`).join('')}</div>
      <label class="busca">${icone('i-busca')}<input id="boost-busca" type="search" placeholder="Buscar ajustes…" autocomplete="off" spellcheck="false"></label>
      <span class="mono c-fraco" data-v="contador"></span></div>
    <div id="boost-ajustes" class="ajustes"></div>`);
  for (const b of el.querySelectorAll('[data-grupo]')) b.classList.toggle('ativo', b.dataset.grupo === pb.filtroBoost);
  const busca = el.querySelector('#boost-busca');
  if (document.activeElement !== busca && busca.value !== pb.buscaBoost) busca.value = pb.buscaBoost;
  const itens = (d && d.itens) || [];
  valores(el, { contador: d ? (d.ligados || 0) + '/' + itens.length + ' ligados' : '' });
  const termo = pb.buscaBoost.trim().toLowerCase();
  const vistos = itens.filter((i) => (pb.filtroBoost === 'Todos' || i.grupo === pb.filtroBoost) &&
    (!termo || (i.nome + ' ' + i.desc).toLowerCase().includes(termo)));
  const lista = el.querySelector('#boost-ajustes');
  caixa(lista, d ? vistos.map((i) => i.id).join(',') : '-', () => {
    if (!d) return '';
    if (!vistos.length) return '<div class="vazio">Nenhum ajuste com esse nome.</div>';
    return vistos.map((i) => `<div class="cartao ajuste luz" data-ajuste="${esc(i.id)}">
      <div class="ajuste-texto"><div class="ajuste-tags"><span class="tag">${esc(i.grupo)}</span><span class="tag acento">${esc(NOMES_NIVEL[i.nivel] || '')}</span>${i.reiniciar ? '<span class="tag aviso">reiniciar</span>' : ''}</div>
      <h3>${esc(i.nome)}</h3><p class="c-fraco">${esc(i.desc)}</p><p class="ajuste-erro c-perigo" hidden></p></div>
      <label class="caixa-marcar"><input type="checkbox" data-um="${esc(i.id)}" aria-label="${esc(i.nome)}"></label></div>`).join('');
  });
  const porId = new Map(vistos.map((i) => [i.id, i]));
  for (const cartao of lista.children) {
    const item = porId.get(cartao.dataset.ajuste);
    if (!item) continue;
    atualizarInterruptor(cartao.querySelector('input'), item.ligado);
    const erro = cartao.querySelector('.ajuste-erro');
    const texto = pb.erroAjuste[item.id] || '';
    erro.hidden = !texto;
    if (erro.textContent !== texto) erro.textContent = texto;
  }
}

function atualizarInterruptor(entrada, ligado) {
  // While a request runs the switch keeps the position the user gave it.
  if (!pb.boostOcupado && entrada.checked !== !!ligado) entrada.checked = !!ligado;
  if (entrada.disabled !== pb.boostOcupado) entrada.disabled = pb.boostOcupado;
}

function desenharImprove(el) {
  caixa(el, 'improve', () => `<div class="cartao inicio-cartao"><div class="linha-titulo"><div><h3>Programas que abrem com o Windows</h3>
      <p class="c-fraco">Menos programas abrindo junto deixam o PC pronto para jogar mais cedo.</p></div>
      <button class="botao fantasma luz" data-b="inicio"><span data-v="inicio"></span></button></div>
      <p class="c-aviso" data-v="inicio-erro"></p><div id="inicio-lista" class="inicio-lista"></div></div>
    <div class="secao-topo"><h2>Limpeza</h2><button class="botao luz" data-b="limpar-tudo">${icone('i-lixo')}Limpar tudo</button></div>
    <div id="limpeza-lista" class="limpeza"></div>`);
  // Startup programs.
  const programas = pb.inicioDados ? pb.inicioDados.programas || [] : null;
  let rotulo = 'Gerenciar inicialização';
  if (pb.inicioAberto) rotulo = 'Esconder';
  else if (programas) rotulo += ' (' + programas.filter((p) => p.ligado).length + ' ligados)';
  valores(el, { inicio: rotulo, 'inicio-erro': pb.inicioErro });
  el.querySelector('[data-v="inicio-erro"]').hidden = !pb.inicioErro;
  el.querySelector('[data-b=inicio]').disabled = !!pb.inicioErro && !programas;
  const lista = el.querySelector('#inicio-lista');
  const chaveInicio = pb.inicioAberto && programas ? JSON.stringify(programas) : '-';
  caixa(lista, chaveInicio, () => {
    if (chaveInicio === '-') return '';
    if (!programas.length) return '<p class="c-fraco">Nenhum programa abre sozinho com o Windows.</p>';
    return programas.map((p) => `<div class="inicio-linha"><div class="inicio-texto"><b>${esc(p.nome)}</b><span class="mono c-fraco" title="${esc(p.comando)}">${esc(p.comando)}</span></div>
      <label class="caixa-marcar"><input type="checkbox" data-inicio="${esc(p.id)}" aria-label="${esc(p.nome)}" ${p.ligado ? 'checked' : ''}></label></div>`).join('');
  });
  for (const entrada of lista.querySelectorAll('[data-inicio]')) entrada.disabled = !!pb.inicioMudando;
  // Cleaner.
  const limpeza = el.querySelector('#limpeza-lista');
  const pastas = (pb.limpezaDados && pb.limpezaDados.pastas) || [];
  const agora = Date.now();
  const chave = pb.medindo && !pb.limpezaDados ? 'medindo'
    : JSON.stringify(pastas) + '|' + [...(pb.limpando || [])].join(',') + '|' + (pb.limpezaDados && pb.limpezaDados.erro) + '|' + pastas.map((p) => quandoLimpou(p.id, agora)).join(',');
  caixa(limpeza, chave, () => {
    if (chave === 'medindo') return '<div class="vazio">Medindo o que dá para liberar…</div>';
    if (pb.limpezaDados && pb.limpezaDados.erro) return `<div class="vazio c-aviso">${esc(pb.limpezaDados.erro)}</div>`;
    return pastas.map((p) => `<div class="cartao lixo luz"><div class="lixo-icone">${icone(ICONES_LIXO[p.icone] || 'i-lixo')}</div>
      <div class="lixo-texto"><h3>${esc(p.nome)}</h3><p class="c-fraco">${esc(p.desc)}</p>${p.aviso ? `<p class="c-aviso">⚠ ${esc(p.aviso)}</p>` : ''}
      <div class="lixo-numeros"><b>Liberar ${mb(p.bytes)}</b><span>${Number(p.arquivos || 0).toLocaleString('pt-BR')} arquivos</span><span class="c-fraco">${quandoLimpou(p.id, agora)}</span></div></div>
      <button class="botao fantasma luz" data-limpar="${esc(p.id)}">${pb.limpando && pb.limpando.has(p.id) ? 'Limpando…' : 'Limpar agora'}</button></div>`).join('');
  });
  for (const b of limpeza.querySelectorAll('[data-limpar]')) {
    const p = pastas.find((x) => x.id === b.dataset.limpar);
    b.disabled = !!pb.limpando || !p || !(p.arquivos > 0);
  }
  el.querySelector('[data-b=limpar-tudo]').disabled = pb.medindo || !!pb.limpando || !pb.limpezaDados;
}

function desenharRam(el, d) {
  caixa(el, 'ram', () => `<div class="ram-grade"><div class="cartao ram-medidor">${medidorGrande('ram')}
      <button class="botao grande" data-b="ram">${icone('i-ram')}<span data-v="ram-botao"></span></button>
      <p data-v="ram-resultado"></p></div>
    <div class="cartao ram-opcoes"><h3>No jogo</h3>
      <label class="caixa-marcar opcao"><input type="checkbox" data-um="ram-jogo">Limpar sozinho quando o jogo abrir</label><p class="ajuste-erro c-perigo" data-erro="ram-jogo" hidden></p>
      <label class="caixa-marcar opcao"><input type="checkbox" data-um="prioridade-jogo">Prioridade alta para o jogo</label><p class="ajuste-erro c-perigo" data-erro="prioridade-jogo" hidden></p></div></div>`);
  const sys = (estado.S && estado.S.sys) || {};
  const total = Number(sys.ramTotalGB) || 0;
  const legenda = total ? (Number(sys.ramUsedGB) || 0).toFixed(1).replace('.', ',') + ' de ' + Math.round(total) + ' GB em uso' : '% em uso';
  valores(el, {
    'g-pct': Math.round(Number(sys.ramPct) || 0) + '%',
    'g-legenda': legenda,
    'ram-botao': pb.ramLimpando ? 'Limpando…' : 'Limpar a memória agora',
    'ram-resultado': pb.ramResultado,
  });
  const resultado = el.querySelector('[data-v="ram-resultado"]');
  resultado.className = pb.ramErro ? 'c-perigo' : 'c-bom';
  moverMedidor(el.querySelector('.medidor-grande'), sys.ramPct);
  el.querySelector('.medidor-grande').classList.add('aceso');
  el.querySelector('[data-b=ram]').disabled = pb.ramLimpando;
  const itens = (d && d.itens) || [];
  for (const id of ['ram-jogo', 'prioridade-jogo']) {
    const item = itens.find((i) => i.id === id);
    const entrada = el.querySelector(`[data-um="${id}"]`);
    atualizarInterruptor(entrada, item && item.ligado);
    if (!item) entrada.disabled = true;
    const erro = el.querySelector(`[data-erro="${id}"]`);
    const texto = pb.erroAjuste[id] || '';
    erro.hidden = !texto;
    if (erro.textContent !== texto) erro.textContent = texto;
  }
}

// ───────────────────────── events ─────────────────────────
const pagina = $('#p-boost');
pagina.addEventListener('click', (e) => {
  const alvo = e.target.closest('[data-baba],[data-b],[data-nivel],[data-grupo],[data-limpar]');
  if (!alvo) return;
  if (alvo.dataset.baba) { escolherAba(alvo.dataset.baba); return; }
  if (alvo.dataset.nivel) { if (!pb.boostOcupado) { pb.nivelMarcado = Number(alvo.dataset.nivel); redesenhar(); } return; }
  if (alvo.dataset.grupo) { pb.filtroBoost = alvo.dataset.grupo; redesenhar(); return; }
  if (alvo.dataset.limpar) { limpar([alvo.dataset.limpar]); return; }
  switch (alvo.dataset.b) {
    case 'restauracao': criarRestauracao(); break;
    case 'aplicar': aplicarNivel(); break;
    case 'desfazer': desfazerTudo(); break;
    case 'ram': limparRam(); break;
    case 'inicio': pb.inicioAberto = !pb.inicioAberto; redesenhar(); break;
    case 'limpar-tudo': {
      const pastas = (pb.limpezaDados && pb.limpezaDados.pastas) || [];
      limpar(pastas.filter((p) => p.arquivos > 0).map((p) => p.id));
      break;
    }
    default: break;
  }
});
pagina.addEventListener('change', (e) => {
  const t = e.target;
  if (t.dataset.um) acaoBoost({ acao: 'um', id: t.dataset.um, ligar: t.checked });
  else if (t.dataset.inicio) mudarInicio(t.dataset.inicio, t.checked, t);
});
pagina.addEventListener('input', (e) => {
  if (e.target.id === 'boost-busca') { pb.buscaBoost = e.target.value; redesenhar(); }
});
