// What the page shares between its parts. Kept as properties of one object because several
// modules change them, and an imported binding cannot be assigned by the module importing it.
import { ler } from './base.js';

export const estado = {
  S: null, // last state document
  fechado: false,
  pagina: 'inicio',
  seletorAberto: false,
  bannerMsg: '',
  ordemJogos: null,
  aba: ler('zuvel.aba', 'resumo') === 'detalhado' ? 'detalhado' : 'resumo',
  ocupado: false,
  segurarRotaAte: 0,
  escalaGrafico: 's',
  rxAnterior: null,
  trafegoAgora: false,
  chaveGrafico: '',
  dialogoAtual: null,
};
