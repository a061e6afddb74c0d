// How numbers, names and fixed texts are shown.
// ───────────────────────── formats ─────────────────────────
export function fmtBytes(n) {
  n = Number(n) || 0;
  if (n < 1024) return n + ' B';
  if (n < 1048576) return (n / 1024).toFixed(1) + ' KB';
  return (n / 1048576).toFixed(1) + ' MB';
}
export function fmtTaxa(n) {
  n = Number(n) || 0;
  if (n === 0) return '0 B/s';
  if (n < 1024) return Math.round(n) + ' B/s';
  return (n / 1024).toFixed(1) + ' KB/s';
}
export const fmtMs = (v) => (v ? String(Math.round(v)) : '—');
export function fmtDur(seg) {
  seg = Math.max(0, Math.floor(Number(seg) || 0));
  return Math.floor(seg / 60) + ':' + String(seg % 60).padStart(2, '0') + ' min';
}
export const nomeCurto = (nome) => String(nome || '').replace(/\s*\([^)]*\)/g, '').trim();
export const semAcento = (s) => String(s || '').normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase();
export const pilulaMs = (v) => Math.max(1, Math.round(v)) + ' MS';

// City table for places and the map; the order matters when a place text is searched.
export const CIDADES = [
  ['São Paulo', -23.55, -46.63], ['Washington', 38.9, -77.04], ['Manassas', 38.75, -77.47], ['Ashburn', 39.04, -77.49],
  ['Virgínia', 38.75, -77.47], ['Miami', 25.76, -80.19], ['Rio de Janeiro', -22.91, -43.17], ['Fortaleza', -3.73, -38.52],
  ['Porto Alegre', -30.03, -51.23], ['Brasília', -15.79, -47.88], ['Santiago', -33.45, -70.67], ['Buenos Aires', -34.6, -58.38],
  ['Lima', -12.05, -77.04], ['Bogotá', 4.71, -74.07], ['Cidade do México', 19.43, -99.13], ['Dallas', 32.78, -96.8],
  ['Chicago', 41.88, -87.63], ['Atlanta', 33.75, -84.39], ['Nova York', 40.71, -74.01], ['Newark', 40.74, -74.17],
  ['Los Angeles', 34.05, -118.24], ['Seattle', 47.61, -122.33], ['Toronto', 43.65, -79.38], ['Londres', 51.51, -0.13],
  ['Frankfurt', 50.11, 8.68], ['Amsterdã', 52.37, 4.9], ['Paris', 48.86, 2.35], ['Madri', 40.42, -3.7],
  ['Estocolmo', 59.33, 18.07], ['Tóquio', 35.68, 139.69], ['Singapura', 1.35, 103.82], ['Sydney', -33.87, 151.21],
  ['Mumbai', 19.08, 72.88], ['Dubai', 25.2, 55.27], ['Joanesburgo', -26.2, 28.05],
].map(([nome, lat, lon]) => ({ nome, lat, lon }));

// Older entries are ours; the first one is always the running version's.
export const NOVIDADES = [
  ['0.9.7', 'Atualizando, com aviso', 'Quando tem versão nova ao abrir, o Rivanto mostra que está atualizando para a versão mais nova e reabre sozinho já atualizado.'],
  ['0.9.6', 'Troca rápida de servidor', 'Se outro servidor ficar mais rápido enquanto você joga, o Rivanto avisa e troca em uns 2 segundos, sem fechar o jogo.'],
  ['0.9.5', 'Rotas que aprendem', 'O Rivanto descobre sozinho servidores novos do jogo e coloca no túnel na próxima conexão.'],
];

// Sizes on the PC pages: GiB from 1 GiB on, else MiB, one decimal with a decimal comma.
export function mb(bytes) {
  const n = Number(bytes) || 0;
  if (n >= 1073741824) return (n / 1073741824).toFixed(1).replace('.', ',') + ' GB';
  return (n / 1048576).toFixed(1).replace('.', ',') + ' MB';
}
