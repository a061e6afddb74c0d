// Game page: header, server strip and the choice between route, summary and detailed views.
import { estado } from './estado.js';
import { $, esc, icone, ler } from './base.js';
import { nomeCurto } from './formatos.js';
import { capaHtml, jogoAtual, opcaoPorId, servidorEmUso, servidorPorId } from './derivados.js';
import { caixa, valores } from './redesenho.js';
import { desenharBanner } from './casca.js';
import { desenharRota } from './rota.js';
import { desenharResumo } from './resumo.js';
import { desenharDetalhado } from './detalhado.js';
import { desenharAcoes } from './acoes.js';

// ───────────────────────── game page ─────────────────────────

export function desenharJogo() {
  const st = estado.S;
  const jogo = jogoAtual(st);
  const emUso = servidorEmUso(st);
  const srv = servidorPorId(st, emUso);

  caixa($('#jogo-cabeca'), 'cab|' + jogo.id, () => `<button class="voltar" data-ir="inicio" aria-label="Voltar">${icone('i-voltar')}</button>
    ${capaHtml(jogo, false, 'mini-capa')}<div><h1>${esc(jogo.name)}</h1><div class="regiao">${esc(jogo.region)}</div></div>`);

  const faixa = $('#jogo-faixa');
  const pais = srv ? srv.country : '';
  caixa(faixa, ['faixa', emUso, st.auto, estado.aba, pais].join('|'), () => `<button class="chip luz" data-acao="seletor">
      <span class="pais ${esc(pais.toLowerCase())}">${esc(pais || '—')}</span><span>${esc(nomeCurto(srv ? srv.name : emUso))}</span>
      ${st.auto ? '<span class="tag acento">AUTO</span>' : ''}${icone('i-seta')}</button>
    <label class="caixa-marcar"><input type="checkbox" data-acao="abrir-analise">Abrir análise ao conectar</label>
    <button class="botao fantasma luz" data-acao="analise">${icone('i-analise')}Análise da conexão</button>
    <div class="abas"><button data-aba="resumo" class="${estado.aba === 'resumo' ? 'ativo' : ''}">Resumo</button><button data-aba="detalhado" class="${estado.aba === 'detalhado' ? 'ativo' : ''}">Detalhado</button></div>`);
  faixa.querySelector('[data-acao=abrir-analise]').checked = ler('zuvel.abrirAnalise', '0') === '1';

  desenharBanner();
  desenharSugestao(st);

  const mostrarRota = estado.aba === 'resumo' && (!st.connected || Date.now() < estado.segurarRotaAte);
  const mostrarResumo = estado.aba === 'resumo' && !mostrarRota;
  $('#jogo-rota').hidden = !mostrarRota;
  $('#jogo-resumo').hidden = !mostrarResumo;
  $('#jogo-detalhado').hidden = estado.aba !== 'detalhado';
  if (mostrarRota) desenharRota(st, jogo);
  if (mostrarResumo) desenharResumo(st, jogo);
  if (estado.aba === 'detalhado') desenharDetalhado(st, jogo);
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
