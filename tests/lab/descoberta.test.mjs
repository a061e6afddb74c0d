// Discovery through the lab: a process named like Albion's executable starts in the PC, the
// program notices it, connects by itself, sees the game's traffic in a real capture, learns the
// server outside Albion's ranges, and routes it through the tunnel from the next bring-up on.
import { describe, it, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { esperar } from '../web/helper.mjs';
import { abrirMundo } from './mundo.mjs';

const mundo = abrirMundo();
const ALBION = 'albion-americas';
const FAIXA_NOVA = mundo.fora.split('.').slice(0, 3).join('.') + '.0/24';

async function faixasDoTunel() {
  return mundo.noNo('pc', ['wg', 'show', 'zuvel', 'allowed-ips']);
}

describe('descoberta do jogo no laboratório', () => {
  after(async () => {
    await mundo.noNo('pc', ['pkill', '-f', `^${mundo.simulador}`]).catch(() => {});
    await mundo.api('settings', { autoConnect: false });
    await mundo.api('disconnect', {});
  });

  it('o jogo abre, o Rivanto liga sozinho e o servidor aprendido entra no túnel ao religar', async () => {
    assert.equal((await mundo.api('select', { game: ALBION })).status, 200);
    assert.equal((await mundo.api('settings', { autoConnect: true })).status, 200);
    spawn('nsenter', ['-t', String(mundo.nos.pc), '-n', '-m', '-p', '--', 'bash', '-c',
      'exec -a "$0" "$@"', mundo.simulador, mundo.ferramenta, 'jogo', mundo.alvos[ALBION], mundo.fora],
    { stdio: 'ignore', detached: true }).unref();

    await esperar(async () => {
      const st = await mundo.estado();
      return st.gameRunning && st.connected && st.connectedGame === ALBION && st;
    }, { ms: 30000, oque: 'a conexão automática do Albion' });

    // The capture sees the game's packets to the server outside its ranges and learns its /24.
    const ip = mundo.fora.split(':')[0];
    await esperar(async () => {
      const st = await mundo.estado();
      const fluxo = st.flows.find((f) => f.ip === ip);
      const aprendida = (st.pending || []).includes(FAIXA_NOVA) || (await faixasDoTunel()).includes(FAIXA_NOVA);
      return fluxo && fluxo.proc === mundo.simulador && aprendida;
    }, { ms: 40000, passo: 500, oque: `o fluxo para ${ip} e a faixa ${FAIXA_NOVA}` });
    const arquivo = readFileSync(join(mundo.dados, `rotas-${ALBION}.txt`), 'utf8');
    assert.ok(arquivo.includes(FAIXA_NOVA), arquivo);

    // A new bring-up carries the learned range.
    assert.equal((await mundo.api('disconnect', {})).status, 200);
    const ligado = await mundo.api('connect', { game: ALBION, server: 'auto' });
    assert.equal(ligado.status, 200, ligado.texto);
    assert.ok((await faixasDoTunel()).includes(FAIXA_NOVA), await faixasDoTunel());
    assert.equal((await mundo.estado()).pending, null);
  });
});
