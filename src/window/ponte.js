// The window's side of the page, added to every document before it loads (not served with the
// interface): defines window.zuvelJanela(acao), which posts {id, acao} to the window and resolves
// with the state it answers, {id, estado: {cantos, maximizada}}.
(() => {
  const canal = window.chrome && window.chrome.webview;
  if (!canal || window.top !== window) return;
  let proximo = 0;
  const esperando = new Map();
  canal.addEventListener('message', (e) => {
    const m = e.data;
    if (!m || !esperando.has(m.id)) return;
    const responder = esperando.get(m.id);
    esperando.delete(m.id);
    responder(m.estado);
  });
  Object.defineProperty(window, 'zuvelJanela', {
    value: (acao) => new Promise((responder) => {
      const id = ++proximo;
      esperando.set(id, responder);
      canal.postMessage({ id, acao: String(acao) });
    }),
  });
})();
