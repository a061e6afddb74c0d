// The page around the content: navigation rail, version line, window bar, error banner and
// opening screen.
import { estado } from './estado.js';
import { $, $$, icone, PREVIA_ABERTURA } from './base.js';
import { notaDeAcesso, opcoes, servidorPorId } from './derivados.js';
import { caixa, redesenhar } from './redesenho.js';
import { ordenarJogos } from './uso.js';
import { abrirAviso, abrirSeletor, confirmar } from './dialogos.js';
import { entrarBoost } from './boost.js';
import { entrarConfig } from './config.js';

// ───────────────────────── navigation ─────────────────────────
export function irPara(p) {
  if (p === 'servidores') { abrirSeletor(); return; }
  let abaBoost = 'basico';
  if (p === 'ram') { p = 'boost'; abaBoost = 'ram'; }
  if (p === 'sair') { abrirAviso('i-sair', 'Sair da conta', 'Você ainda não entrou com uma conta neste PC.'); return; }
  if (p === 'inicio' || p === 'jogos') estado.ordemJogos = estado.S ? ordenarJogos(estado.S) : null;
  estado.pagina = p;
  for (const sec of $$('.pagina')) sec.hidden = sec.id !== 'p-' + p;
  const sec = $('#p-' + p);
  if (sec) { sec.style.animation = 'none'; void sec.offsetWidth; sec.style.animation = ''; }
  $('#conteudo').scrollTop = 0;
  if (p === 'boost') entrarBoost(abaBoost);
  else if (p === 'config') entrarConfig();
  else if (p === 'conta') desenharEmBreve(p);
  redesenhar();
}

export function desenharTrilho() {
  const ativo = estado.seletorAberto ? 'servidores' : estado.pagina;
  for (const b of $$('.trilho-item')) b.classList.toggle('ativo', b.dataset.ir === ativo);
  const ponto = $('#trilho-sair .ponto-tunel');
  ponto.classList.toggle('ligado', !!estado.S.connected);
  const srv = servidorPorId(estado.S, estado.S.connectedServer);
  const dica = estado.S.connected ? 'Túnel ligado · ' + (srv ? srv.name : estado.S.connectedServer) : 'Túnel desligado';
  const small = $('#trilho-sair .rotulo small');
  if (small.textContent !== dica) small.textContent = dica;
}

export function desenharVersao() {
  const el = $('#versao');
  let t;
  if (estado.fechado || !estado.S) {
    t = estado.fechado ? 'Rivanto fechado' : '';
  } else {
    t = 'Rivanto ' + estado.S.version;
    if (!estado.S.admin) t += ' · sem administrador (só mede)';
    if (!estado.S.wireguard) {
      const w = estado.S.wgInstalacao || {};
      t += ' · ' + (w.estado === 'instalando' ? 'instalando o WireGuard…' : w.estado === 'erro' ? 'WireGuard: ' + (w.erro || '') : 'WireGuard não encontrado');
    }
  }
  if (el.textContent !== t) el.textContent = t;
  el.classList.toggle('c-perigo', estado.fechado);
}

function desenharEmBreve(p) {
  const titulos = { conta: ['i-usuario', 'Minha conta'] };
  const [ic, titulo] = titulos[p];
  caixa($('#p-' + p), 'em-breve', () => `<div class="secao-topo grande"><h1>${titulo}</h1></div>
    <div class="cartao em-breve">${icone(ic, 'dialogo-icone')}<div>
    <h3>${titulo}</h3><p class="c-fraco">Esta área chega numa das próximas versões do Rivanto.</p></div></div>`);
}

// ───────────────────────── window bar ─────────────────────────
const temJanela = typeof window.zuvelJanela === 'function';
export async function janela(acao) {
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
export async function pedirFechar() {
  const ligado = !!(estado.S && estado.S.connected);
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

// ───────────────────────── error banner ─────────────────────────
// The state's own message that a failed action's message replaced: it may not come back over it,
// only a different one from the program may.
let bannerSuperado = '';
function mensagemDoEstado(st) {
  if (st.error) return st.error;
  if (st.registro && st.registro.estado === 'erro' && !opcoes(st).some((o) => o.ready)) return notaDeAcesso(st);
  return '';
}
export function mostrarErro(msg) {
  estado.bannerMsg = msg;
  bannerSuperado = estado.S ? mensagemDoEstado(estado.S) : '';
  desenharBanner();
}
export function desenharBanner() {
  const el = $('#faixa-erro');
  if (estado.S) {
    const doEstado = mensagemDoEstado(estado.S);
    if (doEstado !== bannerSuperado) bannerSuperado = '';
    if (doEstado && doEstado !== bannerSuperado) estado.bannerMsg = doEstado;
  }
  el.hidden = !estado.bannerMsg;
  const span = el.querySelector('span');
  if (span.textContent !== estado.bannerMsg) span.textContent = estado.bannerMsg;
}

// ───────────────────────── opening screen ─────────────────────────
const abertura = { t0: performance.now(), pct: 0, fim: false, timer: 0 };
// No account state is fetched yet, so nothing else holds the opening screen back.
const contaChegou = () => true;
export function avaliarAbertura() {
  if (abertura.fim) return;
  const passado = performance.now() - abertura.t0;
  const barra = $('#abertura-barra'), texto = $('#abertura-texto'), pct = $('#abertura-pct');
  if (PREVIA_ABERTURA) {
    barra.style.width = '64%'; pct.textContent = '64%'; texto.textContent = 'Calculando rotas';
    return;
  }
  const servs = (estado.S && estado.S.servers) || [];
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
