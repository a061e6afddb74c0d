// Shared pieces of the interface tests: the real program, a browser, and waiting with a deadline.
import { spawn } from 'node:child_process';
import { before, after } from 'node:test';
import { mkdtempSync, mkdirSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { randomBytes } from 'node:crypto';
import { chromium } from 'playwright-core';

export const RAIZ = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const PASTA_TELAS = join(RAIZ, 'build', 'screenshots');

// Polls `cond` until it returns a truthy value or the deadline passes.
export async function esperar(cond, { ms = 10000, passo = 50, oque = 'condição' } = {}) {
  const fim = Date.now() + ms;
  let ultimo;
  for (;;) {
    try {
      ultimo = await cond();
      if (ultimo) return ultimo;
    } catch (e) {
      ultimo = e;
    }
    if (Date.now() > fim) throw new Error(`tempo esgotado esperando ${oque}; último valor: ${ultimo instanceof Error ? ultimo.message : JSON.stringify(ultimo)}`);
    await new Promise((r) => setTimeout(r, passo));
  }
}

// Starts the real program with a fresh data folder and the tunnel fakes on PATH, and waits for
// the address it prints. `extras` adds to the program's environment.
export async function iniciarRivanto(extras = {}) {
  const bin = resolve(RAIZ, process.env.RIVANTO_BIN || 'build/linux/rivanto');
  if (!existsSync(bin)) throw new Error(`programa não encontrado: ${bin} (defina RIVANTO_BIN)`);
  const tmp = mkdtempSync(join(tmpdir(), 'rivanto-web-'));
  const programData = join(tmp, 'programdata');
  const home = join(tmp, 'home');
  mkdirSync(programData);
  mkdirSync(home);
  const env = {
    ...process.env,
    ZUVEL_NO_WINDOW: '1',
    ProgramData: programData,
    HOME: home,
    PATH: join(RAIZ, 'tests', 'fakes', 'bin') + ':' + process.env.PATH,
    ...extras,
  };
  const filho = spawn(bin, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let saida = '';
  let erros = '';
  filho.stderr.on('data', (d) => { erros += d; });
  const fim = new Promise((r) => filho.once('exit', (codigo, sinal) => r({ codigo, sinal })));
  const endereco = await new Promise((aceitar, recusar) => {
    const prazo = setTimeout(() => recusar(new Error('o programa não mostrou o endereço em 20 s\n' + saida + erros)), 20000);
    filho.stdout.on('data', (d) => {
      saida += d;
      const m = /Rivanto aberto em (http:\/\/127\.0\.0\.1:\d+\/\?t=([0-9a-f]+))/.exec(saida);
      if (m) { clearTimeout(prazo); aceitar(m[1]); }
    });
    fim.then(({ codigo, sinal }) => { clearTimeout(prazo); recusar(new Error(`o programa terminou (${codigo ?? sinal})\n${saida}${erros}`)); });
  });
  const url = new URL(endereco);
  const token = url.searchParams.get('t');
  const base = url.origin;
  return {
    endereco,
    base,
    token,
    dados: join(programData, 'ZUVEL'),
    log: () => erros,
    // Talks to the API as the page does, for setting up and checking what the program holds.
    api: clienteApi(base, token),
    async parar() {
      if (filho.exitCode == null && filho.signalCode == null) {
        filho.kill('SIGTERM');
        const morto = await Promise.race([fim, new Promise((r) => setTimeout(() => r(null), 10000))]);
        if (!morto) { filho.kill('SIGKILL'); await fim; }
      }
      rmSync(tmp, { recursive: true, force: true });
    },
  };
}

// A client of the program's API as the page uses it: GET without a body, POST with one; the
// reply's status, text and JSON (null when it is not JSON).
export function clienteApi(base, token) {
  return async (rota, corpo) => {
    const r = await fetch(base + '/api/' + rota, {
      method: corpo === undefined ? 'GET' : 'POST',
      headers: { 'X-Zuvel-Token': token, 'Content-Type': 'application/json' },
      body: corpo === undefined ? undefined : JSON.stringify(corpo),
    });
    const texto = await r.text();
    let json = null;
    try { json = JSON.parse(texto); } catch { json = null; }
    return { status: r.status, json, texto };
  };
}

export async function abrirNavegador() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
}

// For a suite: starts the program and a browser before its tests and ends both after them. The
// object returned holds them (rivanto, navegador) from the suite's own first hook on.
export function programaENavegador() {
  const suite = {};
  before(async () => {
    suite.rivanto = await iniciarRivanto();
    suite.navegador = await abrirNavegador();
  });
  after(async () => {
    await suite.navegador?.close();
    await suite.rivanto?.parar();
  });
  return suite;
}

// A fresh browser context and page. `violacoes` collects every refusal of the page's content
// policy (the browser's own console report and the page's violation event), so a session can
// show that the interface works under the policy it is served with.
export async function novaPagina(navegador) {
  const contexto = await navegador.newContext({ viewport: { width: 1366, height: 860 } });
  await contexto.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (e) => {
      console.error(`violação da política: ${e.violatedDirective} ${e.blockedURI} em ${e.sourceFile}:${e.lineNumber}`);
    });
  });
  const pagina = await contexto.newPage();
  const errosDaPagina = [];
  const violacoes = [];
  pagina.on('pageerror', (e) => errosDaPagina.push(e.message));
  pagina.on('console', (m) => {
    if (m.type() === 'error' && /Content Security Policy|violação da política/.test(m.text())) violacoes.push(m.text());
  });
  return { contexto, pagina, errosDaPagina, violacoes };
}

export async function fotografar(pagina, nome) {
  mkdirSync(PASTA_TELAS, { recursive: true });
  await pagina.screenshot({ path: join(PASTA_TELAS, nome + '.png') });
}

// A complete client configuration with well-formed keys; the relay is a loopback address.
export function configuracaoDeTeste() {
  const chave = () => randomBytes(32).toString('base64');
  return `[Interface]\nPrivateKey = ${chave()}\nAddress = 10.66.0.2/32\n\n[Peer]\nPublicKey = ${chave()}\nEndpoint = 127.0.0.1:24820\n`;
}
