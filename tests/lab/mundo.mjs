// The running lab world (lab/mundo test writes estado.json into LAB_ESTADO): the program's API,
// commands inside the world's nodes, and the latency figures read the way a person would.
import { execFile } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { clienteApi, esperar } from '../web/helper.mjs';

const executar = promisify(execFile);

export function abrirMundo() {
  const pasta = process.env.LAB_ESTADO;
  if (!pasta) throw new Error('estes testes rodam dentro do laboratório: make test-lab');
  const m = JSON.parse(readFileSync(join(pasta, 'estado.json'), 'utf8'));
  const api = clienteApi(m.base, m.token);
  const mundo = {
    ...m,
    api,
    async estado() {
      const r = await api('state');
      if (r.status !== 200) throw new Error(`/api/state respondeu ${r.status}: ${r.texto}`);
      return r.json;
    },
    // Runs a command inside a node (its network, mounts and processes) and gives its output.
    async noNo(no, args) {
      try {
        const { stdout } = await executar('nsenter', ['-t', String(m.nos[no]), '-n', '-m', '-p', '--', ...args],
          { timeout: 15000 });
        return stdout;
      } catch (e) {
        throw new Error(`${args.join(' ')} no nó ${no}: ${(e.stderr || e.message).trim()}`);
      }
    },
    // Asks a game server from the PC, as the game would, whom it heard the question from.
    async quemOServidorOuve(alvo) {
      const resposta = await mundo.noNo('pc', [m.ferramenta, 'pergunta', alvo]);
      const achado = /^de (\d+\.\d+\.\d+\.\d+):\d+$/m.exec(resposta);
      if (!achado) throw new Error('resposta estranha do servidor do jogo: ' + resposta);
      return achado[1];
    },
    // Selects a game and waits until its direct latency is measured (five answers or more).
    async selecionarEMedir(jogo) {
      const r = await api('select', { game: jogo });
      if (r.status !== 200) throw new Error(`/api/select respondeu ${r.status}: ${r.texto}`);
      return esperar(async () => {
        const st = await mundo.estado();
        return st.selectedGame === jogo && !st.connected && st.direct.ms > 0 && respondidas(st.game).length >= 5 && st;
      }, { ms: 30000, oque: `a latência direta de ${jogo}` });
    },
  };
  return mundo;
}

// The answered samples of a probe's statistics, oldest first.
export function respondidas(stats) {
  return ((stats && stats.history) || []).filter((s) => !s.lost).map((s) => s.ms);
}

// The median of the answered samples: one slow first packet through a new tunnel (its handshake)
// or one sample delayed by a busy machine does not move it.
export function mediana(stats) {
  const v = respondidas(stats).sort((a, b) => a - b);
  if (!v.length) return NaN;
  const meio = Math.floor(v.length / 2);
  return v.length % 2 ? v[meio] : (v[meio - 1] + v[meio]) / 2;
}

// A latency measured through the lab against the delay it was given: never much below (the
// delay is a floor), somewhat above on a busy machine. A median (`mediana`) stays close; an
// average, which a single late sample pulls up, gets more room.
export function perto(medido, atraso, oque, { folga = 20 } = {}) {
  if (!(medido >= atraso - 3 && medido <= atraso + folga)) {
    throw new Error(`${oque}: medido ${medido} ms, o laboratório atrasa ${atraso} ms`);
  }
}
export const FOLGA_MEDIA = { folga: 40 };
