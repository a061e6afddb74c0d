// Rivanto interface: one page that follows the program's state document, polled once a second.
// This module wires the page's events and starts polling; the parts live under js/.
import { estado } from './js/estado.js';
import { gravar, ler } from './js/base.js';
import { servidorPorId } from './js/derivados.js';
import { buscarEstado, esquecerCaixas, redesenhar } from './js/redesenho.js';
import { avaliarAbertura, irPara, janela, pedirFechar } from './js/casca.js';
import { abrirAnalise, abrirAviso, abrirImportar, abrirSeletor } from './js/dialogos.js';
import { clicarCapa } from './js/inicio.js';
import { alternarConexao, escolher, mudarAuto } from './js/acoes.js';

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
    estado.aba = alvo.dataset.aba;
    gravar('zuvel.aba', estado.aba);
    redesenhar();
    return;
  }
  if (alvo.dataset.escala) { estado.escalaGrafico = alvo.dataset.escala; estado.chaveGrafico = ''; redesenhar(); return; }
  if (alvo.dataset.importar) {
    const s = estado.S && servidorPorId(estado.S, alvo.dataset.importar);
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
    case 'trocar-sugerido': if (estado.S && estado.S.suggest) escolher(estado.S.suggest); break;
    case 'troca':
      if (estado.S && estado.S.connected && estado.S.suggest) escolher(estado.S.suggest);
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
  timerResize = setTimeout(() => { esquecerCaixas(); estado.chaveGrafico = ''; redesenhar(); }, 60);
});

// ───────────────────────── start ─────────────────────────
avaliarAbertura();
buscarEstado();
setInterval(buscarEstado, 1000);
