// Game page detailed tab: tunnel state, measurements and the server table.
import { estado } from './estado.js';
import { $, esc, icone } from './base.js';
import { fmtBytes, fmtMs } from './formatos.js';
import { latJogo, opcaoPorId, opcoes, semAcessoRotulo, servidorEmUso, servidorPorId } from './derivados.js';
import { caixa, valores } from './redesenho.js';

// ── detailed tab ──
export function desenharDetalhado(st, jogo) {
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
    v.trafego = 'Pelo túnel: recebido ' + fmtBytes(st.rxBytes) + ' · enviado ' + fmtBytes(st.txBytes) + (estado.trafegoAgora ? ' · tráfego passando agora' : ' · sem tráfego neste segundo');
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
