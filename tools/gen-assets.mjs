#!/usr/bin/env node
// Generates the binary assets of the embedded interface into web/:
//   fontes/inter-tight.woff2, fontes/jetbrains-mono.woff2  (from the @fontsource-variable packages)
//   mundo.path                                             (land outline from world-atlas, in map units)
//   capas/valorant.jpg, capas/valorant-hero.jpg            (our own artwork, drawn in headless Chromium)
// Each output is rebuilt only when it is missing or older than this script or its source,
// so running it on every build is cheap.  `--force` rebuilds everything.
import { createRequire } from 'node:module';
import { copyFileSync, existsSync, mkdirSync, statSync, writeFileSync, readFileSync, renameSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);
const raiz = join(dirname(fileURLToPath(import.meta.url)), '..');
const web = join(raiz, 'web');
const forcar = process.argv.includes('--force');
const esteScript = fileURLToPath(import.meta.url);

function desatualizado(saida, ...fontes) {
  if (forcar || !existsSync(saida)) return true;
  const t = statSync(saida).mtimeMs;
  return [esteScript, ...fontes].some((f) => statSync(f).mtimeMs > t);
}

// Writes through a temporary name so an interrupted run never leaves half a file behind.
function gravar(saida, dados) {
  mkdirSync(dirname(saida), { recursive: true });
  writeFileSync(saida + '.tmp', dados);
  renameSync(saida + '.tmp', saida);
}

function fontes() {
  const pares = [
    ['@fontsource-variable/inter-tight/files/inter-tight-latin-wght-normal.woff2', 'fontes/inter-tight.woff2'],
    ['@fontsource-variable/jetbrains-mono/files/jetbrains-mono-latin-wght-normal.woff2', 'fontes/jetbrains-mono.woff2'],
  ];
  for (const [pacote, destino] of pares) {
    const origem = require.resolve(pacote);
    const saida = join(web, destino);
    if (!desatualizado(saida, origem)) continue;
    mkdirSync(dirname(saida), { recursive: true });
    copyFileSync(origem, saida + '.tmp');
    renameSync(saida + '.tmp', saida);
    console.log('gerado', destino);
  }
}

// Map plane: 720 x 284 units; x = (lon + 180) * 2, y = (84 - lat) * 2.
export function projetar(lon, lat) {
  return [(lon + 180) * 2, (84 - lat) * 2];
}

export function caminhoDoMundo(topologia, topojson) {
  const terra = topojson.feature(topologia, topologia.objects.land);
  const poligonos = [];
  const geos = terra.type === 'FeatureCollection' ? terra.features.map((f) => f.geometry) : [terra.geometry];
  for (const g of geos) {
    if (g.type === 'Polygon') poligonos.push(g.coordinates);
    else if (g.type === 'MultiPolygon') poligonos.push(...g.coordinates);
  }
  const partes = [];
  for (const poligono of poligonos) {
    for (const anel of poligono) {
      // The plane ends at 58° S; Antarctica lies wholly below it and is left out.
      if (anel.every(([, lat]) => lat < -58)) continue;
      const pts = [];
      for (const [lon, lat] of anel) {
        const [x, y] = projetar(lon, Math.max(lat, -58));
        const p = [Math.round(x * 10) / 10, Math.round(y * 10) / 10];
        // Points closer than a fifth of a unit (a tenth of a degree) add bytes, not shape.
        const ult = pts[pts.length - 1];
        if (!ult || Math.hypot(ult[0] - p[0], ult[1] - p[1]) >= 0.2) pts.push(p);
      }
      if (pts.length < 4) continue;
      const txt = pts.map(([x, y]) => x.toFixed(1) + ' ' + y.toFixed(1));
      partes.push('M' + txt[0] + txt.slice(1).map((t) => 'L' + t).join(''));
    }
  }
  return partes.join('') + '\n';
}

async function mundo() {
  const origem = require.resolve('world-atlas/land-50m.json');
  const saida = join(web, 'mundo.path');
  if (!desatualizado(saida, origem)) return;
  const topojson = require('topojson-client');
  const topologia = JSON.parse(readFileSync(origem, 'utf8'));
  gravar(saida, caminhoDoMundo(topologia, topojson));
  console.log('gerado mundo.path');
}

// A small seeded generator keeps the artwork identical from build to build.
function sorteio(semente) {
  let s = semente >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Abstract tactical-shooter artwork: angular shards, a sight ring and speed lines in the game's red.
function arteCapa(w, h, semente) {
  const r = sorteio(semente);
  const cx = w * (w > h ? 0.68 : 0.5);
  const cy = h * (w > h ? 0.5 : 0.42);
  const base = Math.min(w, h);
  let cacos = '';
  for (let i = 0; i < 26; i++) {
    const a = r() * Math.PI * 2;
    const d = base * (0.18 + r() * 0.75);
    const x = cx + Math.cos(a) * d;
    const y = cy + Math.sin(a) * d * 0.8;
    const t = base * (0.04 + r() * 0.16);
    const b = a + (r() - 0.5) * 1.2;
    const pts = [
      [x, y],
      [x + Math.cos(b) * t * 2.2, y + Math.sin(b) * t * 2.2],
      [x + Math.cos(b + 2.2) * t, y + Math.sin(b + 2.2) * t],
    ].map((p) => p.map((v) => v.toFixed(1)).join(',')).join(' ');
    const cor = ['#FF4655', '#FF7A6E', '#3A0D14', '#BD2A3A', '#F5F6F7'][Math.floor(r() * 5)];
    cacos += `<polygon points="${pts}" fill="${cor}" opacity="${(0.25 + r() * 0.7).toFixed(2)}"/>`;
  }
  let linhas = '';
  for (let i = 0; i < 18; i++) {
    const y = r() * h;
    const x = r() * w * 0.7;
    const l = w * (0.15 + r() * 0.4);
    linhas += `<line x1="${x.toFixed(1)}" y1="${y.toFixed(1)}" x2="${(x + l).toFixed(1)}" y2="${(y - l * 0.18).toFixed(1)}" stroke="#FF4655" stroke-width="${(1 + r() * 3).toFixed(1)}" opacity="${(0.15 + r() * 0.4).toFixed(2)}"/>`;
  }
  const raio = base * 0.2;
  const mira = `
    <g transform="translate(${cx} ${cy})" fill="none" stroke="#F5F6F7" stroke-linecap="square">
      <circle r="${raio}" stroke-width="${base * 0.012}" opacity=".9"/>
      <circle r="${raio * 1.45}" stroke-width="${base * 0.004}" opacity=".45" stroke-dasharray="${base * 0.03} ${base * 0.02}"/>
      <path d="M0 ${-raio * 1.9}V${-raio * 0.55}M0 ${raio * 0.55}V${raio * 1.9}M${-raio * 1.9} 0H${-raio * 0.55}M${raio * 0.55} 0H${raio * 1.9}" stroke-width="${base * 0.01}"/>
      <path d="M${-raio * 0.42} ${-raio * 0.3}L0 ${raio * 0.42}L${raio * 0.42} ${-raio * 0.3}" stroke="#FF4655" stroke-width="${base * 0.03}" stroke-linejoin="miter"/>
    </g>`;
  return `<!doctype html><html><body style="margin:0;background:#0B0C0E">
<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}" viewBox="0 0 ${w} ${h}">
  <defs>
    <linearGradient id="fundo" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="#1A0A0C"/><stop offset=".55" stop-color="#4A0F18"/><stop offset="1" stop-color="#0B0C0E"/>
    </linearGradient>
    <radialGradient id="brilho" cx="${cx / w}" cy="${cy / h}" r=".6">
      <stop offset="0" stop-color="#FF4655" stop-opacity=".55"/><stop offset="1" stop-color="#FF4655" stop-opacity="0"/>
    </radialGradient>
    <pattern id="grade" width="${base * 0.06}" height="${base * 0.06}" patternUnits="userSpaceOnUse">
      <path d="M${base * 0.06} 0H0V${base * 0.06}" fill="none" stroke="#FFFFFF" stroke-opacity=".05"/>
    </pattern>
    <linearGradient id="chao" x1="0" y1="0" x2="0" y2="1">
      <stop offset=".55" stop-color="#050506" stop-opacity="0"/><stop offset="1" stop-color="#050506" stop-opacity=".9"/>
    </linearGradient>
  </defs>
  <rect width="${w}" height="${h}" fill="url(#fundo)"/>
  <rect width="${w}" height="${h}" fill="url(#grade)"/>
  <rect width="${w}" height="${h}" fill="url(#brilho)"/>
  ${linhas}${cacos}${mira}
  <rect width="${w}" height="${h}" fill="url(#chao)"/>
</svg></body></html>`;
}

async function capas() {
  const pedidas = [
    ['capas/valorant.jpg', 600, 900, 7],
    ['capas/valorant-hero.jpg', 1600, 560, 11],
  ].filter(([destino]) => desatualizado(join(web, destino)));
  if (!pedidas.length) return;
  const { chromium } = require('playwright-core');
  const navegador = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  try {
    for (const [destino, w, h, semente] of pedidas) {
      const pagina = await navegador.newPage({ viewport: { width: w, height: h } });
      await pagina.setContent(arteCapa(w, h, semente));
      const jpg = await pagina.screenshot({ type: 'jpeg', quality: 84, clip: { x: 0, y: 0, width: w, height: h } });
      await pagina.close();
      gravar(join(web, destino), jpg);
      console.log('gerado', destino);
    }
  } finally {
    await navegador.close();
  }
}

if (process.argv[1] === esteScript) {
  fontes();
  await mundo();
  await capas();
}
