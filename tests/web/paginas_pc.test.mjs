// The PC pages against the real program on Linux: the boost levels and single tweaks (whose
// Windows-only failures show beside the control), the restore point, the cleaner and the memory
// trim, and the settings page with its "Sobre" tab.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync, readdirSync, rmSync, utimesSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { iniciarRivanto, abrirNavegador, novaPagina, fotografar, esperar } from './helper.mjs';

const SO_WINDOWS = 'este ajuste só existe no Windows';

describe('páginas do PC', () => {
  let rivanto, navegador, sessao, pagina, lixo;
  const pedidos = []; // bodies of the page's POSTs, by route

  const texto = (sel) => pagina.locator(sel).first().textContent();
  const esperarTexto = (sel, cond, oque, ms = 10000) => esperar(async () => {
    const t = await texto(sel);
    return (typeof cond === 'string' ? t === cond : cond(t)) && t;
  }, { oque: oque || sel, ms });
  const irPara = async (item) => {
    await pagina.locator(`.trilho-item[data-ir="${item}"]`).click();
  };

  before(async () => {
    // A temporary folder with something to clean, so the cleaner has real files to free.
    lixo = mkdtempSync(join(tmpdir(), 'rivanto-lixo-'));
    writeFileSync(join(lixo, 'a.tmp'), Buffer.alloc(300 * 1024));
    writeFileSync(join(lixo, 'b.tmp'), Buffer.alloc(200 * 1024));
    // The cleaner leaves files younger than an hour alone.
    const antigo = new Date(Date.now() - 2 * 3600 * 1000);
    for (const f of ['a.tmp', 'b.tmp']) utimesSync(join(lixo, f), antigo, antigo);
    rivanto = await iniciarRivanto({ TMP: lixo, TEMP: lixo });
    navegador = await abrirNavegador();
    sessao = await novaPagina(navegador);
    pagina = sessao.pagina;
    pagina.on('request', (r) => {
      if (r.method() === 'POST' && r.url().includes('/api/')) pedidos.push({ rota: new URL(r.url()).pathname, corpo: r.postDataJSON() });
    });
    await pagina.goto(rivanto.endereco);
    await pagina.locator('#abertura').waitFor({ state: 'hidden', timeout: 12000 });
  });
  after(async () => {
    assert.deepEqual(sessao?.errosDaPagina ?? [], []);
    assert.deepEqual(sessao?.violacoes ?? [], []);
    await navegador?.close();
    await rivanto?.parar();
    if (lixo) rmSync(lixo, { recursive: true, force: true });
  });

  it('Básico: um nível aplicado e desfeito, com os números do programa e uma só requisição por clique duplo', async () => {
    await irPara('boost');
    const inicial = (await rivanto.api('boost')).json;
    assert.equal(inicial.erros, null);
    const leve = inicial.niveis.find((n) => n.n === 1);
    await esperarTexto('[data-v=conta1]', `0/${leve.total} ajustes`);
    assert.equal(await texto('[data-v=g-pct]'), '0%');
    assert.equal(await pagina.locator('[data-b=desfazer]').isHidden(), true);
    await fotografar(pagina, 'boost-basico');

    await pagina.locator('[data-nivel="1"]').click();
    await esperarTexto('[data-v=aplicar]', 'Otimizar com Leve');
    const antes = pedidos.length;
    await pagina.locator('[data-b=aplicar]').dblclick();
    await esperarTexto('[data-v=g-legenda]', 'otimizando…');
    // On Linux the registry tweaks of the level fail and the in-app ones go on.
    await esperarTexto('#boost-msg span', (t) => t.startsWith('Alguns ajustes não deram certo: ' + SO_WINDOWS + '; '), 'erros do nível');
    const niveis = pedidos.slice(antes).filter((p) => p.rota === '/api/boost');
    assert.deepEqual(niveis.map((p) => p.corpo), [{ acao: 'nivel', nivel: 1 }]);

    const depois = (await rivanto.api('boost')).json;
    assert.ok(depois.pct > 0, JSON.stringify(depois));
    const leveDepois = depois.niveis.find((n) => n.n === 1);
    assert.equal(await texto('[data-v=g-pct]'), depois.pct + '%');
    assert.equal(await texto('[data-v=conta1]'), `${leveDepois.ligados}/${leveDepois.total} ajustes`);
    assert.equal(await texto('[data-v=g-legenda]'), '% otimizado');
    await fotografar(pagina, 'boost-basico-aplicado');

    await pagina.locator('[data-b=desfazer]').click();
    await esperarTexto('.dialogo h2', 'Desfazer o Boost FPS?');
    await pagina.locator('.dialogo [data-r=sim]').click();
    await esperarTexto('#boost-msg span', 'Tudo voltou como era antes.');
    assert.equal(await texto('[data-v=g-pct]'), '0%');
    assert.equal(await texto('[data-v=conta1]'), `0/${leve.total} ajustes`);
    assert.equal(await pagina.locator('[data-b=desfazer]').isHidden(), true);
    assert.equal((await rivanto.api('boost')).json.ligados, 0);
  });

  it('Avançado: um ajuste só do Windows mostra o erro ao lado e volta; um ajuste do programa liga', async () => {
    await pagina.locator('[data-baba=avancado]').click();
    const { itens } = (await rivanto.api('boost')).json;
    await esperar(async () => (await pagina.locator('.ajuste').count()) === itens.length, { oque: 'lista completa' });
    const doWindows = itens.find((i) => i.grupo === 'Rede');
    const cartao = pagina.locator(`[data-ajuste="${doWindows.id}"]`);
    // A click, not check(): the switch is meant to fall back as soon as the refusal arrives.
    await cartao.locator('input').click();
    await esperar(async () => (await cartao.locator('.ajuste-erro').textContent()) === SO_WINDOWS, { oque: 'erro ao lado do ajuste' });
    await esperar(async () => !(await cartao.locator('input').isChecked()), { oque: 'interruptor de volta' });
    assert.equal(await texto('#boost-msg span'), 'Alguns ajustes não deram certo: ' + SO_WINDOWS);

    await pagina.locator('[data-ajuste="ram-jogo"] input').check();
    await esperar(async () => (await rivanto.api('boost')).json.itens.find((i) => i.id === 'ram-jogo').ligado, { oque: 'ram-jogo ligado' });
    await esperarTexto('[data-v=contador]', `1/${itens.length} ligados`);
    await fotografar(pagina, 'boost-avancado');

    await pagina.locator('[data-grupo="Rede"]').click();
    const rede = itens.filter((i) => i.grupo === 'Rede').length;
    await esperar(async () => (await pagina.locator('.ajuste').count()) === rede, { oque: 'filtro Rede' });
    await pagina.locator('#boost-busca').fill('nada disso existe');
    await esperarTexto('#boost-ajustes .vazio', 'Nenhum ajuste com esse nome.');
    await pagina.locator('#boost-busca').fill('');
    await pagina.locator('[data-grupo="Todos"]').click();
  });

  it('o ponto de restauração é pedido e a resposta aparece', async () => {
    const antes = pedidos.length;
    await pagina.locator('[data-b=restauracao]').click();
    await esperarTexto('[data-v=restauracao]', 'o ponto de restauração só existe no Windows');
    assert.equal(await pagina.locator('[data-b=restauracao]').isEnabled(), true);
    assert.deepEqual(pedidos.slice(antes).map((p) => p.corpo), [{ acao: 'restauracao' }]);
  });

  it('PC Improve: a limpeza libera o que mediu e a inicialização diz que é do Windows', async () => {
    await pagina.locator('[data-baba=improve]').click();
    const cartao = pagina.locator('.lixo', { hasText: 'Arquivos temporários' });
    await esperar(async () => (await cartao.count()) === 1 && /Liberar 0,5 MB/.test(await cartao.textContent()), { oque: 'medida do temp' });
    assert.match(await cartao.textContent(), /2 arquivos.*Nunca limpou/);
    await esperarTexto('[data-v="inicio-erro"]', 'os programas que iniciam com o Windows só existem no Windows');
    await fotografar(pagina, 'boost-improve');

    await cartao.locator('[data-limpar]').click();
    await esperarTexto('#boost-msg span', 'Pronto: 0,5 MB liberados (2 arquivos).');
    assert.deepEqual(readdirSync(lixo), []);
    await esperar(async () => /Limpou agora/.test(await cartao.textContent()), { oque: 'quando limpou' });
    assert.equal(await cartao.locator('[data-limpar]').isDisabled(), true);

    // A startup list as Windows gives it; turning one off reaches the program, which refuses here.
    const lista = { programas: [
      { id: 'usuario|Discord', nome: 'Discord', comando: '"C:\\Users\\ana\\AppData\\Local\\Discord\\Update.exe" --processStart Discord.exe', ligado: true },
      { id: 'usuario|Steam', nome: 'Steam', comando: '"C:\\Program Files (x86)\\Steam\\steam.exe" -silent', ligado: false },
    ] };
    await pagina.route('**/api/inicio', (rota) => (rota.request().method() === 'GET'
      ? rota.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(lista) }) : rota.continue()));
    await pagina.locator('[data-baba=basico]').click();
    await pagina.locator('[data-baba=improve]').click();
    await esperarTexto('[data-v=inicio]', 'Gerenciar inicialização (1 ligados)');
    await pagina.locator('[data-b=inicio]').click();
    await esperarTexto('[data-v=inicio]', 'Esconder');
    const discord = pagina.locator('[data-inicio="usuario|Discord"]');
    await discord.click();
    await esperarTexto('#boost-msg span', 'os programas que iniciam com o Windows só existem no Windows');
    await esperar(() => discord.isChecked(), { oque: 'interruptor de volta' });
    assert.ok(pedidos.some((p) => p.rota === '/api/inicio' && p.corpo.id === 'usuario|Discord' && p.corpo.ligar === false));
    await pagina.unroute('**/api/inicio');
  });

  it('Clean RAM: a limpeza mostra o erro do Linux e, com resposta do programa, os números', async () => {
    await irPara('ram');
    assert.equal(await pagina.locator('[data-baba=ram]').getAttribute('class'), 'ativo');
    const st = (await rivanto.api('state')).json;
    await esperarTexto('[data-v=g-legenda]', (t) => / de \d+ GB em uso$/.test(t) && t.includes(','), 'legenda da RAM');
    assert.ok(st.sys.ramTotalGB > 0);
    await pagina.locator('[data-b=ram]').click();
    await esperarTexto('[data-v=ram-resultado]', 'liberar a memória dos outros programas só existe no Windows');
    assert.equal(await pagina.locator('[data-b=ram]').isEnabled(), true);
    await fotografar(pagina, 'boost-ram');

    // The figures as Windows would give them.
    await pagina.route('**/api/ram', (rota) => rota.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ programas: 7, livre: 1610612736 }) }));
    await pagina.locator('[data-b=ram]').click();
    await esperarTexto('[data-v=ram-resultado]', '1,5 GB liberados de 7 programas.');
    assert.equal(await texto('#boost-msg span'), 'Memória limpa: 1,5 GB liberados.');
    await pagina.unroute('**/api/ram');
  });

  it('Configurações: o tamanho da janela fica salvo depois de recarregar; iniciar com o Windows mostra o erro', async () => {
    await irPara('config');
    await esperar(async () => (await pagina.locator('#c-janela').inputValue()) === '1280x820', { oque: 'tamanho padrão' });
    await pagina.locator('#c-janela').selectOption('1440x900');
    await esperar(async () => (await rivanto.api('config')).json.janela === '1440x900', { oque: 'tamanho salvo' });

    await pagina.locator('#c-iniciar').click();
    await esperarTexto('#config-erro span', 'iniciar junto com o Windows só existe no Windows');
    await esperar(async () => !(await pagina.locator('#c-iniciar').isChecked()), { oque: 'interruptor de volta' });
    assert.equal(await pagina.locator('#c-modo').isHidden(), true);

    await pagina.locator('#c-auto').check();
    await esperar(async () => (await rivanto.api('state')).json.autoConnect === true, { oque: 'conexão automática' });
    await fotografar(pagina, 'config-geral');

    await pagina.reload();
    await pagina.locator('#abertura').waitFor({ state: 'hidden', timeout: 12000 });
    await irPara('config');
    await esperar(async () => (await pagina.locator('#c-janela').inputValue()) === '1440x900', { oque: 'tamanho depois de recarregar' });
    await esperar(() => pagina.locator('#c-auto').isChecked(), { oque: 'conexão automática depois de recarregar' });
    assert.equal(await pagina.locator('#config-erro').isHidden(), true);
  });

  it('DNS: sem resposta de nenhum provedor não há "mais rápido" nem "Usar"; usar um mostra o erro do Linux', async () => {
    await pagina.locator('[data-caba=geral]').click();
    await pagina.locator('[data-c=medir]').click();
    await esperarTexto('[data-v=medir]', 'Medindo…');
    // The loopback resolvers of this build never answer here: every query runs to its time-out.
    await esperarTexto('[data-v=medir]', 'Medir de novo', 'fim da medida', 30000);
    const linhas = pagina.locator('.dns-linha');
    assert.equal(await linhas.count(), 5);
    for (const t of await linhas.allTextContents()) assert.match(t, /sem resposta/);
    assert.equal(await pagina.locator('.dns-lista').textContent().then((t) => t.includes('mais rápido')), false);
    assert.equal(await pagina.locator('[data-usar]').count(), 0);

    // With a provider that answered (as on a connected PC), its button reaches the program.
    await pagina.route('**/api/dns', async (rota) => {
      if (rota.request().postDataJSON()?.acao !== 'medir') return rota.continue();
      return rota.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({
        provedores: [
          { nome: 'Google', ips: ['8.8.8.8', '8.8.4.4'], ms: 31.4, atual: false, erro: false },
          { nome: 'Quad9', ips: ['9.9.9.9'], ms: 0, atual: false, erro: true },
          { nome: 'Cloudflare', ips: ['1.1.1.1'], ms: 12.6, atual: false, erro: false },
        ], placa: null, trocado: false }) });
    });
    await pagina.locator('[data-c=medir]').click();
    await esperar(async () => (await linhas.count()) === 3 && (await linhas.first().textContent()).includes('Cloudflare · mais rápido'), { oque: 'lista ordenada' });
    assert.deepEqual((await linhas.allTextContents()).map((t) => /(\d+ ms|sem resposta)/.exec(t)[1]), ['13 ms', '31 ms', 'sem resposta']);
    assert.match(await linhas.nth(1).textContent(), /8\.8\.8\.8 · 8\.8\.4\.4/);
    await pagina.locator('[data-usar="1.1.1.1"]').click();
    await esperarTexto('#config-erro span', 'trocar o DNS só existe no Windows');
    assert.equal(await pagina.locator('[data-usar="1.1.1.1"]').isEnabled(), true);
    assert.equal(await pagina.locator('[data-c=voltar]').isHidden(), true);
    await fotografar(pagina, 'config-dns');
    await pagina.unroute('**/api/dns');
  });

  it('Sobre mostra a versão e a pasta dos dados', async () => {
    await pagina.locator('[data-caba=sobre]').click();
    const cfg = (await rivanto.api('config')).json;
    await esperarTexto('.sobre-nome', 'Rivanto ' + cfg.versao);
    assert.equal(await texto('.sobre [data-v=pasta]'), 'Pasta dos dados: ' + rivanto.dados);
    await fotografar(pagina, 'config-sobre');
  });
});
