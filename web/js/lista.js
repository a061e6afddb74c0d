// The list of every game, with its search box.
import { estado } from './estado.js';
import { $ } from './base.js';
import { semAcento } from './formatos.js';
import { jogosOrdenados } from './uso.js';
import { desenharCapas } from './inicio.js';

// ───────────────────────── game list ─────────────────────────
export function desenharLista() {
  const st = estado.S;
  const termo = semAcento($('#busca').value.trim());
  const lista = jogosOrdenados(st).filter((g) => semAcento([g.name, g.short, g.region].join(' ')).includes(termo));
  desenharCapas($('#jogos-lista'), lista, st, 'Nenhum jogo com esse nome ainda. Novos jogos chegam nas próximas versões.');
}
$('#busca').addEventListener('input', () => { if (estado.S) desenharLista(); });
