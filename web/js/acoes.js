// Game page action bar, and the actions it and the picker start: connect, choose, auto-connect.
import { estado } from './estado.js';
import { $, api, esc, icone, ler } from './base.js';
import { fmtDur, nomeCurto } from './formatos.js';
import { capaHtml, jogoAtualId, servidorPorId } from './derivados.js';
import { buscarEstado, caixa, redesenhar, usarEstado, valores } from './redesenho.js';
import { desenharBanner, mostrarErro } from './casca.js';
import { abrirAnalise } from './dialogos.js';
import { aviso } from './inicio.js';
import { feixe, passoFeixe } from './rota.js';

// ── action bar ──
export function desenharAcoes(st, jogo) {
  const el = $('#jogo-acoes');
  caixa(el, 'acoes|' + jogo.id, () => `${capaHtml(jogo, false, 'mini-capa')}
    <div class="acoes-jogo"><b>${esc(jogo.name)}</b><span data-v="linha"></span></div>
    <label class="caixa-marcar" title="Liga o Rivanto sozinho quando o jogo abrir."><input type="checkbox" data-acao="auto">Conexão automática</label>
    <button class="botao fantasma troca luz" data-acao="troca">${icone('i-troca')}<span data-v="troca"></span></button>
    <button class="botao grande" data-acao="conectar">${icone('i-raio')}<span data-v="conectar"></span></button>`);
  const linha = st.connected ? 'otimizado há ' + fmtDur(st.connectedFor) : st.gameRunning ? 'jogo aberto' : 'pronto para conectar';
  const sug = st.connected && st.suggest ? servidorPorId(st, st.suggest) : null;
  let rotulo;
  if (estado.ocupado) rotulo = st.connected ? 'Desligando…' : 'Conectando…';
  else rotulo = st.connected ? 'Desconectar' : 'Conectar';
  valores(el, { linha, troca: sug ? 'Trocar para ' + nomeCurto(sug.name) : 'Troca rápida de servidor', conectar: rotulo });
  el.querySelector('.acoes-jogo span').classList.toggle('ligado', !!st.connected);
  el.querySelector('.troca').classList.toggle('sugerida', !!sug);
  const b = el.querySelector('[data-acao=conectar]');
  b.disabled = estado.ocupado;
  b.classList.toggle('perigo', !!st.connected);
  const auto = el.querySelector('[data-acao=auto]');
  if (document.activeElement !== auto) auto.checked = !!st.autoConnect;
}

export async function alternarConexao() {
  if (estado.ocupado || !estado.S) return;
  const ligar = !estado.S.connected;
  const jogoId = jogoAtualId(estado.S);
  estado.ocupado = true;
  estado.bannerMsg = '';
  if (ligar) { feixe.de = feixe.nivel; feixe.t0 = performance.now(); feixe.modo = 'ligando'; if (!feixe.quadro) feixe.quadro = requestAnimationFrame(passoFeixe); }
  redesenhar();
  try {
    const st = ligar ? await api('connect', { game: jogoId, server: 'auto' }) : await api('disconnect');
    estado.ocupado = false;
    if (ligar) {
      estado.segurarRotaAte = Date.now() + 1900;
      setTimeout(redesenhar, 1950);
    }
    usarEstado(st);
    if (ligar && ler('zuvel.abrirAnalise', '0') === '1') abrirAnalise();
  } catch (e) {
    estado.ocupado = false;
    mostrarErro(e.message);
    redesenhar();
    buscarEstado();
  }
}

export async function escolher(servidor) {
  if (!estado.S) return;
  estado.bannerMsg = '';
  desenharBanner();
  try {
    usarEstado(await api('choose', { game: jogoAtualId(estado.S), server: servidor }));
    return true;
  } catch (e) {
    mostrarErro(e.message);
    aviso(e.message);
    buscarEstado();
    return false;
  }
}

export async function mudarAuto(valor) {
  try {
    usarEstado(await api('settings', { autoConnect: valor }));
  } catch (e) {
    mostrarErro(e.message);
    buscarEstado();
  }
}
