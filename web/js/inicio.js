// Home page: the current game, the covers, the monitors and the news.
import { estado } from './estado.js';
import { $, api, esc, icone, ler } from './base.js';
import { fmtMs, nomeCurto, NOVIDADES } from './formatos.js';
import { capaHtml, jogoAtual, jogoAtualId, latJogo, opcaoPorId, servidorEmUso, servidorPorId } from './derivados.js';
import { caixa, valores } from './redesenho.js';
import { jogosOrdenados } from './uso.js';
import { irPara, mostrarErro } from './casca.js';
import { atualizarMonitores } from './monitores.js';

// ───────────────────────── home page ─────────────────────────
export function desenharInicio() {
  const st = estado.S;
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

export function desenharCapas(el, lista, st, vazio = '') {
  const atual = jogoAtualId(st);
  const chave = lista.map((g) => g.id).join(',') + '|' + atual + '|' + (st.connected ? st.connectedGame : '');
  caixa(el, chave, () => lista.length ? lista.map((g) => `<button class="capa-cartao luz${g.id === atual ? ' atual' : ''}" data-jogo="${esc(g.id)}">
      <div class="capa-moldura">${capaHtml(g, false)}
      ${st.connected && st.connectedGame === g.id ? '<span class="tag on">ON</span>' : ''}<span class="play">${icone('i-play')}</span></div>
      <div class="capa-info"><b>${esc(g.name)}</b><span>${esc(g.region)}</span></div></button>`).join('')
    : `<div class="vazio">${esc(vazio)}</div>`);
}

export async function clicarCapa(id) {
  const st = estado.S;
  if (!st) return;
  if (st.connected && st.connectedGame !== id) {
    irPara('jogo');
    mostrarErro('Desligue o Rivanto antes de trocar de jogo.');
    return;
  }
  if (st.selectedGame === id) { irPara('jogo'); return; }
  try {
    const novo = await api('select', { game: id });
    estado.S = novo;
    irPara('jogo');
  } catch (e) {
    mostrarErro(e.message);
    aviso(e.message);
  }
}

// Short-lived message for failures that happen away from the game page.
export function aviso(msg) {
  if (estado.pagina === 'jogo') return;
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
