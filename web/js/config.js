// "Configurações" page: window, start with Windows, connection, DNS, and "Sobre".
import { estado } from './estado.js';
import { $, api, esc, gravar, icone, ler } from './base.js';
import { fmtMs } from './formatos.js';
import { buscarEstado, caixa, redesenhar, usarEstado, valores } from './redesenho.js';

const TAMANHOS = ['1100x720', '1280x820', '1440x900', '1600x960'];
const RECALCULO_PAUSA = 3000;

const pc = {
  configDados: null,
  pendente: false, // a change is on its way: the controls keep what the user gave them
  caba: 'geral',
  erro: '',
  fechadas: new Set(),
  recalculando: false,
  recalculoAte: 0,
  dnsBotao: 'Medir DNS',
  dnsMedindo: false,
  provedores: null,
  dnsUsando: '',
  dnsVoltando: false,
};

// ───────────────────────── data ─────────────────────────
export function entrarConfig() {
  pc.caba = 'geral';
  pc.erro = '';
  carregar();
}

async function carregar() {
  try {
    pc.configDados = await api('config');
  } catch (e) {
    pc.erro = e.message;
  }
  redesenhar();
}

// Every change goes through /api/config and the page redraws from its reply; a refusal shows and
// the page reloads, so no control keeps a value the program did not take.
async function mudar(corpo) {
  pc.erro = '';
  pc.pendente = true;
  try {
    pc.configDados = await api('config', corpo);
    pc.pendente = false;
    redesenhar();
    return true;
  } catch (e) {
    pc.pendente = false;
    pc.erro = e.message;
    await carregar();
    return false;
  }
}

async function recalcular() {
  if (pc.recalculando || Date.now() < pc.recalculoAte) return;
  pc.recalculando = true;
  redesenhar();
  await mudar({ recalcular: true });
  pc.recalculando = false;
  pc.recalculoAte = Date.now() + RECALCULO_PAUSA;
  setTimeout(redesenhar, RECALCULO_PAUSA + 20);
  redesenhar();
}

async function mudarAutoConexao(valor) {
  pc.erro = '';
  try {
    usarEstado(await api('settings', { autoConnect: valor }));
  } catch (e) {
    pc.erro = e.message;
    redesenhar();
  }
  buscarEstado();
}

async function medirDNS() {
  if (pc.dnsMedindo) return;
  pc.dnsMedindo = true;
  redesenhar();
  try {
    const r = await api('dns', { acao: 'medir' });
    pc.provedores = r.provedores || [];
    pc.dnsBotao = 'Medir de novo';
  } catch (e) {
    pc.erro = e.message;
    pc.dnsBotao = 'Medir DNS';
  }
  pc.dnsMedindo = false;
  redesenhar();
}

async function usarDNS(ips) {
  if (pc.dnsUsando) return;
  pc.dnsUsando = ips.join(',');
  pc.erro = '';
  redesenhar();
  try {
    await api('dns', { acao: 'usar', ips });
    pc.dnsUsando = '';
    await carregar();
    medirDNS();
  } catch (e) {
    pc.dnsUsando = '';
    pc.erro = e.message;
    redesenhar();
  }
}

async function voltarDNS() {
  if (pc.dnsVoltando) return;
  pc.dnsVoltando = true;
  pc.erro = '';
  redesenhar();
  try {
    await api('dns', { acao: 'voltar' });
    pc.provedores = null;
    pc.dnsBotao = 'Medir DNS';
  } catch (e) {
    pc.erro = e.message;
  }
  pc.dnsVoltando = false;
  await carregar();
}

// Providers by time, failed ones last; the fastest that answered is marked.
export function ordenarProvedores(lista) {
  const ordem = [...lista].sort((a, b) => (!!a.erro - !!b.erro) || ((a.ms || 0) - (b.ms || 0)));
  const rapido = ordem.find((p) => !p.erro);
  return ordem.map((p) => ({ ...p, maisRapido: p === rapido }));
}

// ───────────────────────── drawing ─────────────────────────
const dobra = (id, titulo, corpo) => `<section class="cartao dobra" data-secao="${id}">
  <button class="dobra-titulo" data-dobra="${id}"><h3>${titulo}</h3>${icone('i-seta')}</button><div class="dobra-corpo">${corpo}</div></section>`;
const linha = (titulo, texto, controle) => `<div class="config-linha"><div><b>${titulo}</b>${texto ? `<p class="c-fraco">${texto}</p>` : ''}</div>${controle}</div>`;

function montarGeral() {
  return dobra('geral', 'Geral',
    linha('Idioma', 'O Rivanto fala português.', '<select disabled><option>Português (Brasil)</option></select>') +
    linha('Tamanho da janela', 'O tamanho com que a janela do Rivanto abre.', `<select id="c-janela">${TAMANHOS.map((t) => `<option value="${t}">${t.replace('x', ' × ')}</option>`).join('')}</select>`)) +
    dobra('inicio', 'Iniciar com o Windows',
      linha('Iniciar com o Windows', 'Abre o Rivanto quando você entra no Windows.', '<label class="caixa-marcar"><input type="checkbox" id="c-iniciar" aria-label="Iniciar com o Windows"></label>') +
      `<div class="seletor" id="c-modo"><button data-minimizado="0">Abrir normalmente</button><button data-minimizado="1">Abrir minimizado</button></div>`) +
    dobra('conexao', 'Conexão',
      linha('Recalcular rotas', 'Mede de novo os caminhos até os servidores dos jogos.', '<button class="botao fantasma luz" data-c="recalcular">Recalcular agora</button>') +
      linha('Conexão automática', 'Liga o Rivanto sozinho quando o jogo abrir.', '<label class="caixa-marcar"><input type="checkbox" id="c-auto" aria-label="Conexão automática"></label>') +
      linha('Abrir a análise ao conectar', 'Mostra a análise da conexão cada vez que o túnel liga.', '<label class="caixa-marcar"><input type="checkbox" id="c-analise" aria-label="Abrir a análise ao conectar"></label>')) +
    dobra('dns', 'Otimização de DNS',
      `<p class="c-fraco">Mede os DNS públicos a partir do seu PC e troca para o mais rápido.</p>
      <div class="dns-botoes"><button class="botao luz" data-c="medir"><span data-v="medir"></span></button>
      <button class="botao fantasma luz" data-c="voltar">Voltar ao DNS de antes</button></div><div id="dns-lista" class="dns-lista"></div>`);
}

function montarSobre() {
  return `<div class="cartao sobre"><img src="icone.svg" alt="" class="sobre-icone"><div>
    <h2 class="sobre-nome" data-v="nome"></h2>
    <p>O Rivanto leva o tráfego do seu jogo por um túnel até o servidor mais perto do jogo, para o ping ficar baixo e estável.</p>
    <p class="c-fraco mono" data-v="pasta"></p></div></div>`;
}

export function desenharConfig() {
  const el = $('#p-config');
  caixa(el, 'config', () => `<div class="secao-topo grande"><h1>Configurações</h1>
      <div class="seletor"><button data-caba="geral">Geral</button><button data-caba="sobre">Sobre</button></div></div>
    <div id="config-erro" class="faixa-erro" hidden>${icone('i-alerta')}<span></span></div>
    <div id="config-corpo"></div>`);
  for (const b of el.querySelectorAll('[data-caba]')) b.classList.toggle('ativo', b.dataset.caba === pc.caba);
  const faixa = $('#config-erro');
  faixa.hidden = !pc.erro;
  if (faixa.querySelector('span').textContent !== pc.erro) faixa.querySelector('span').textContent = pc.erro;
  const corpo = $('#config-corpo');
  const d = pc.configDados;
  if (pc.caba === 'sobre') {
    caixa(corpo, 'sobre', montarSobre);
    valores(corpo, { nome: d ? 'Rivanto ' + d.versao : 'Rivanto', pasta: d ? 'Pasta dos dados: ' + d.pasta : '' });
    return;
  }
  caixa(corpo, 'geral', montarGeral);
  for (const s of corpo.querySelectorAll('[data-secao]')) s.classList.toggle('fechada', pc.fechadas.has(s.dataset.secao));
  const janela = $('#c-janela');
  const tamanho = (d && d.janela) || '1280x820';
  if (!pc.pendente && document.activeElement !== janela && janela.value !== tamanho) janela.value = tamanho;
  janela.disabled = !d;
  const iniciar = $('#c-iniciar');
  if (!pc.pendente) iniciar.checked = !!(d && d.iniciarWindows);
  iniciar.disabled = !d;
  const modo = $('#c-modo');
  modo.hidden = !(d && d.iniciarWindows);
  for (const b of modo.querySelectorAll('button')) b.classList.toggle('ativo', (b.dataset.minimizado === '1') === !!(d && d.minimizado));
  const auto = $('#c-auto');
  const autoConnect = estado.S ? estado.S.autoConnect : d && d.autoConnect;
  auto.checked = !!autoConnect;
  $('#c-analise').checked = ler('zuvel.abrirAnalise', '0') === '1';
  corpo.querySelector('[data-c=recalcular]').disabled = pc.recalculando || Date.now() < pc.recalculoAte;
  valores(corpo, { medir: pc.dnsMedindo ? 'Medindo…' : pc.dnsBotao });
  corpo.querySelector('[data-c=medir]').disabled = pc.dnsMedindo;
  const voltar = corpo.querySelector('[data-c=voltar]');
  voltar.hidden = !(d && d.dnsTrocado);
  voltar.disabled = pc.dnsVoltando;
  desenharDNS($('#dns-lista'));
}

function desenharDNS(el) {
  const lista = pc.provedores ? ordenarProvedores(pc.provedores) : null;
  caixa(el, lista ? JSON.stringify(lista) : '-', () => (lista || []).map((p) => `<div class="dns-linha${p.atual ? ' atual' : ''}">
      <div class="dns-nome"><b>${esc(p.nome)}${p.maisRapido ? ' · mais rápido' : ''}</b><span class="mono c-fraco">${esc((p.ips || []).join(' · '))}</span></div>
      <span class="mono">${p.erro ? 'sem resposta' : fmtMs(p.ms) + ' ms'}</span>
      ${p.atual ? '<span class="tag bom">em uso</span>' : p.erro ? '<span></span>' : `<button class="botao fantasma luz" data-usar="${esc((p.ips || []).join(','))}">Usar</button>`}</div>`).join(''));
  for (const b of el.querySelectorAll('[data-usar]')) b.disabled = !!pc.dnsUsando;
}

// ───────────────────────── events ─────────────────────────
const pagina = $('#p-config');
pagina.addEventListener('click', (e) => {
  const alvo = e.target.closest('[data-caba],[data-dobra],[data-c],[data-minimizado],[data-usar]');
  if (!alvo) return;
  if (alvo.dataset.caba) { pc.caba = alvo.dataset.caba; redesenhar(); return; }
  if (alvo.dataset.dobra) {
    const id = alvo.dataset.dobra;
    if (pc.fechadas.has(id)) pc.fechadas.delete(id); else pc.fechadas.add(id);
    redesenhar();
    return;
  }
  if (alvo.dataset.minimizado) { mudar({ minimizado: alvo.dataset.minimizado === '1' }); return; }
  if (alvo.dataset.usar) { usarDNS(alvo.dataset.usar.split(',')); return; }
  switch (alvo.dataset.c) {
    case 'recalcular': recalcular(); break;
    case 'medir': medirDNS(); break;
    case 'voltar': voltarDNS(); break;
    default: break;
  }
});
pagina.addEventListener('change', (e) => {
  const t = e.target;
  if (t.id === 'c-janela') mudar({ janela: t.value });
  else if (t.id === 'c-iniciar') mudar({ iniciarWindows: t.checked });
  else if (t.id === 'c-auto') mudarAutoConexao(t.checked);
  else if (t.id === 'c-analise') { gravar('zuvel.abrirAnalise', t.checked ? '1' : '0'); redesenhar(); }
});
