// The program's main job through real WireGuard relays in the lab: latency measured over real
// paths, the relay ranking, a tunnel brought up by the automatic choice, and the way back.
import { describe, it, after } from 'node:test';
import assert from 'node:assert/strict';
import { esperar } from '../web/helper.mjs';
import { abrirMundo, mediana, perto, respondidas } from './mundo.mjs';

const mundo = abrirMundo();
const ALBION = 'albion-americas';

describe('conexão pelo laboratório', () => {
  after(async () => {
    await mundo.api('disconnect', {});
  });

  it('o ping de cada relay e o ranking seguem os atrasos do laboratório', async () => {
    await mundo.selecionarEMedir('cs2-br');
    const st = await esperar(async () => {
      const s = await mundo.estado();
      return s.servers.every((srv) => respondidas(srv.stats).length >= 5) && s;
    }, { ms: 30000, oque: 'cinco respostas de cada relay' });
    for (const srv of st.servers) {
      const conf = srv.id === 'sp2-br' ? 'sp2' : srv.id;
      assert.equal(srv.host, mundo.reles[conf], `${srv.id} é o relay do laboratório`);
      perto(mediana(srv.stats), mundo.atrasos[conf], `ping do relay ${srv.id}`);
    }
    // Counter-Strike 2's built-in relay-to-game figures are about equal on the São Paulo relays
    // and large on Washington, so the order is that of the relays' delays.
    assert.deepEqual(st.options.map((o) => o.server), ['sp', 'sp2-br', 'wdc']);
    assert.ok(st.options.every((o) => o.ready), 'as chaves importadas pelo laboratório valem');
    assert.equal(st.options.find((o) => o.best).server, 'sp');
    perto(mediana(st.game), mundo.atrasos.direto, 'ping direto do CS2');
  });

  it('ligar o Albion pelo automático passa o jogo por um relay real, mais rápido, e desligar volta ao direto', async () => {
    const antes = await mundo.selecionarEMedir(ALBION);
    perto(mediana(antes.game), mundo.atrasos.direto, 'ping direto do Albion');
    assert.equal(await mundo.quemOServidorOuve(mundo.alvos[ALBION]), mundo.pc, 'sem túnel o servidor ouve o PC');
    // Albion's servers are in Virginia: the Washington relay (60 ms plus a built-in 2.2 ms to the
    // game) beats São Paulo (20 ms plus 128 ms), so "auto" picks it.
    await esperar(async () => (await mundo.estado()).options.every((o) => o.pingMs > 0), { ms: 30000, oque: 'o ping dos relays' });

    const r = await mundo.api('connect', { game: ALBION, server: 'auto' });
    assert.equal(r.status, 200, r.texto);
    assert.equal(r.json.connected, true);
    assert.equal(r.json.connectedServer, 'wdc');
    const wg = await mundo.noNo('pc', ['wg', 'show', 'zuvel', 'endpoints']);
    assert.match(wg, new RegExp(`\\t${mundo.reles.wdc.replaceAll('.', '\\.')}:24820$`, 'm'));
    assert.equal(await mundo.quemOServidorOuve(mundo.alvos[ALBION]), mundo.reles.wdc,
      'pelo túnel o servidor do jogo ouve o relay');

    const ligado = await esperar(async () => {
      const s = await mundo.estado();
      return s.connected && respondidas(s.game).length >= 6 && s;
    }, { ms: 30000, oque: 'seis respostas do jogo pelo túnel' });
    perto(mediana(ligado.game), mundo.atrasos.wdc, 'ping do Albion pelo relay');
    const melhora = mediana(ligado.baseline) - mediana(ligado.game);
    const esperada = mundo.atrasos.direto - mundo.atrasos.wdc;
    assert.ok(Math.abs(melhora - esperada) <= 15, `melhora de ${melhora} ms, o laboratório dá ${esperada} ms`);
    perto(mediana(ligado.baseline), mundo.atrasos.direto, 'a linha de base é a do caminho direto');

    // The counters are WireGuard's own, growing with the probe's pings through the tunnel.
    assert.ok(ligado.rxBytes > 0 && ligado.txBytes > 0, JSON.stringify([ligado.rxBytes, ligado.txBytes]));
    await esperar(async () => {
      const s = await mundo.estado();
      return s.rxBytes > ligado.rxBytes && s.txBytes > ligado.txBytes;
    }, { ms: 10000, oque: 'os contadores do túnel crescerem' });

    const d = await mundo.api('disconnect', {});
    assert.equal(d.status, 200, d.texto);
    assert.equal(d.json.connected, false);
    await assert.rejects(mundo.noNo('pc', ['wg', 'show', 'zuvel']), 'a interface do túnel some');
    assert.equal(await mundo.quemOServidorOuve(mundo.alvos[ALBION]), mundo.pc, 'desligado, o servidor ouve o PC de novo');
    const depois = await esperar(async () => {
      const s = await mundo.estado();
      return !s.connected && respondidas(s.game).length >= 5 && s;
    }, { ms: 30000, oque: 'o ping direto de volta' });
    perto(mediana(depois.game), mundo.atrasos.direto, 'ping direto depois de desligar');
  });
});
