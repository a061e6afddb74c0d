// Dialogs: confirmation, notices, the server picker and the key import.
import { estado } from './estado.js';
import { $, $$, api, esc, icone } from './base.js';
import { nomeCurto } from './formatos.js';
import { jogoAtual, notaDeAcesso, opcaoPorId, opcoes, opcoesVisiveis, semAcessoRotulo } from './derivados.js';
import { caixa, redesenhar, usarEstado } from './redesenho.js';
import { desenharTrilho } from './casca.js';
import { escolher } from './acoes.js';

// ───────────────────────── dialogs ─────────────────────────
function abrirDialogo(html, opcoesDialogo = {}) {
  fecharDialogo(false);
  const veu = $('#modal');
  veu.innerHTML = `<div class="dialogo ${opcoesDialogo.largo ? 'largo' : ''}" role="dialog" aria-modal="true">${html}</div>`;
  veu.hidden = false;
  estado.dialogoAtual = { ...opcoesDialogo, el: veu.firstElementChild };
  const foco = veu.querySelector('[autofocus]') || veu.querySelector('.dialogo-botoes button:last-child');
  if (foco) foco.focus();
  return estado.dialogoAtual.el;
}
function fecharDialogo(cancelado = true) {
  const d = estado.dialogoAtual;
  if (!d) return;
  estado.dialogoAtual = null;
  $('#modal').hidden = true;
  $('#modal').innerHTML = '';
  if (d.aoFechar) d.aoFechar(cancelado);
  if (estado.S) redesenhar();
}
document.addEventListener('keydown', (e) => {
  if (e.key === 'Escape' && estado.dialogoAtual) { e.preventDefault(); fecharDialogo(true); }
});

export function confirmar({ icone: ic = 'i-alerta', titulo, texto, botao = 'Sim', perigo = false }) {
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
export function abrirAviso(ic, titulo, texto) {
  const el = abrirDialogo(`<div class="dialogo-icone">${icone(ic)}</div><h2>${esc(titulo)}</h2><p>${esc(texto)}</p>
    <div class="dialogo-botoes"><button class="botao" data-fechar>Entendi</button></div>`);
  el.querySelector('[data-fechar]').onclick = () => fecharDialogo();
}

// Server picker: the ranked list; the world map view is a plain panel for now.
const seletor = { marcado: null, vista: 'lista' };
export function abrirSeletor() {
  estado.seletorAberto = true;
  seletor.marcado = null;
  seletor.vista = 'lista';
  const el = abrirDialogo(`<div class="seletor-cabeca"><div><h2>Servidores<br>Regiões</h2><p class="c-fraco">Escolha a melhor opção para você</p></div>
      <button class="barra-botao" data-r="fechar" aria-label="Fechar">${icone('i-fechar')}</button></div>
    <div class="seletor-corpo"><div class="seletor-menu"><span class="rotulo-fraco">Visualização</span>
      <button data-vista="lista">${icone('i-servidor')}Lista</button><button data-vista="mapa">${icone('i-globo')}Mapa-múndi</button></div>
      <div class="seletor-conteudo" id="seletor-conteudo"></div></div>
    <div class="seletor-rodape"><span id="seletor-nota" class="c-fraco"></span><button class="botao" id="seletor-botao"></button></div>`,
  { largo: true, redesenhar: desenharSeletor, aoFechar: () => { estado.seletorAberto = false; } });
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
      else if (estado.dialogoAtual) desenharSeletor();
    }
  });
  if (estado.S) { desenharTrilho(); desenharSeletor(); }
}
function alvoDoSeletor(st) {
  return seletor.marcado || (st.auto ? 'auto' : st.choice);
}
function desenharSeletor() {
  const st = estado.S;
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

export function abrirAnalise() {
  abrirAviso('i-analise', 'Análise da conexão', 'A análise detalhada do caminho até o servidor do jogo chega na próxima versão.');
}

export function abrirImportar(servidor) {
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
