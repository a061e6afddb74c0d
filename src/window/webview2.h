// The few WebView2 COM interfaces the window uses, declared from their published binary
// interface: each interface's identifier and the order of its methods. An interface is declared
// up to the last method the window calls; the slots before it keep their places with the
// methods' own names. Windows only.
#pragma once

#include <windows.h>

#include <unknwn.h>

#include <cstdint>

namespace rivanto::webview2 {

// Filled in by an `add_` method and passed back unchanged to the matching `remove_` method to end
// that subscription.
struct TokenDeEvento {
  std::int64_t value;
};

// Declared ahead so that the handler interfaces below can name them before their own definitions.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
struct ICoreWebView2WebMessageReceivedEventArgs;

// {4E8A3389-C9D8-4BD2-B6B5-124FEE6CC14D}
inline constexpr GUID IID_EnvironmentCompletedHandler = {
    0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
// Receives the environment-creation result once; `VistaWeb::criar` starts creating the controller
// from inside `Invoke`.
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT resultado,
                                           ICoreWebView2Environment* ambiente) = 0;
};

// {6C4819F3-C9B7-4260-8127-C9F5BDE7F68C}
inline constexpr GUID IID_ControllerCompletedHandler = {
    0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
// Receives the controller, or a failing result; the pointer is valid only for the call unless a
// reference is added.
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT resultado,
                                           ICoreWebView2Controller* controlador) = 0;
};

// {B99369F3-9B11-47B5-BC6F-8E7895FCEA17}
inline constexpr GUID IID_AddScriptCompletedHandler = {
    0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};
// The id names the added script; it would be passed to `RemoveScriptToExecuteOnDocumentCreated`.
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT resultado, LPCWSTR id) = 0;
};

// {57213F19-00E6-49FA-8E07-898EA01ECBD2}
inline constexpr GUID IID_WebMessageReceivedEventHandler = {
    0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
// Called once for each message the page posts; `remetente` is the view that answers.
struct ICoreWebView2WebMessageReceivedEventHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* remetente,
                                           ICoreWebView2WebMessageReceivedEventArgs* args) = 0;
};

// {0F99A40C-E962-4207-9E92-E3D542EFF849}
inline constexpr GUID IID_WebMessageReceivedEventArgs = {
    0x0f99a40c, 0xe962, 0x4207, {0x9e, 0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49}};
// The strings these methods return are allocated by the runtime, and the caller frees them with
// `CoTaskMemFree`, as `textoCom` does.
struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
  // The address of the document that sent the message, which is checked against the interface's
  // own origin.
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* origem) = 0;
  // The message as JSON text, which `lerPedidoDaPonte` reads as a request.
  virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) = 0;
  virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* texto) = 0;
};

// {B96D755E-0319-4E92-A296-23436F46A1FC}
inline constexpr GUID IID_Environment = {
    0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
// Only the method the window calls is declared; its slot is the first one after IUnknown's.
struct ICoreWebView2Environment : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND pai, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* aoCriar) = 0;
};

// {E562E4F0-D7FA-43AC-8D71-C05150499F00}
inline constexpr GUID IID_Settings = {
    0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
// Getters and setters alternate in the binary order, so every pair up to `put_AreDevToolsEnabled`
// has to stay declared for that setter to land in its slot.
struct ICoreWebView2Settings : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* valor) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL valor) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* valor) = 0;
  // Turned on by `criar`, since the bridge depends on page messages.
  virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL valor) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL* valor) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL valor) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* valor) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL valor) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* valor) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL valor) = 0;
};

// {4D00C0D1-9434-4EB6-8078-8697A560334F}
inline constexpr GUID IID_Controller = {
    0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
// Declared through `get_CoreWebView2`; inserting, removing or reordering any method above it moves
// every later call into the wrong slot.
struct ICoreWebView2Controller : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visivel) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visivel) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Bounds(RECT* limites) = 0;
  // The rectangle is passed by value, and `VistaWeb::ajustar` passes the parent's client area as
  // it is.
  virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT limites) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* zoom) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ZoomFactor(double zoom) = 0;
  // The event slots take `IUnknown*` in place of their specific handler types; the pointer
  // argument has the same size, so the slot order stays intact.
  virtual HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(IUnknown* handler, TokenDeEvento* t) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(TokenDeEvento t) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT limites, double zoom) = 0;
  // `focar` passes 0, which its own comment marks as programmatic.
  virtual HRESULT STDMETHODCALLTYPE MoveFocus(int motivo) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(IUnknown* handler, TokenDeEvento* t) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(TokenDeEvento t) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_GotFocus(IUnknown* handler, TokenDeEvento* t) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_GotFocus(TokenDeEvento t) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_LostFocus(IUnknown* handler, TokenDeEvento* t) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_LostFocus(TokenDeEvento t) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(IUnknown* handler,
                                                              TokenDeEvento* t) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(TokenDeEvento t) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* pai) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND pai) = 0;
  virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;
  // Ends the view and its browser processes; `fechar` calls it before dropping its reference.
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
  // Returns the view with a reference that its holder releases, as `fechar` does for `vista_`.
  virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** vista) = 0;
};

// {76ECEACB-0462-4D94-AC83-423A6793775E}
inline constexpr GUID IID_CoreWebView2 = {
    0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
// Declared through `remove_WebMessageReceived`, the last method the window calls; everything
// before it only holds its place.
struct ICoreWebView2 : IUnknown {
  // The settings object comes with a reference, which `criar` hands to a `Com` so that it is
  // released.
  virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** ajustes) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* endereco) = 0;
  // Called last in `criar`, after the script and the message handler are in place.
  virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR endereco) = 0;
  virtual HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(IUnknown* handler, TokenDeEvento* t) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NavigationStarting(TokenDeEvento t) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ContentLoading(IUnknown* handler, TokenDeEvento* t) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ContentLoading(TokenDeEvento t) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_SourceChanged(IUnknown* handler, TokenDeEvento* t) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_SourceChanged(TokenDeEvento t) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_HistoryChanged(IUnknown* handler, TokenDeEvento* t) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_HistoryChanged(TokenDeEvento t) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_NavigationCompleted(IUnknown* handler,
                                                            TokenDeEvento* t) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(TokenDeEvento t) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(IUnknown* handler,
                                                                TokenDeEvento* t) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(TokenDeEvento t) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(IUnknown* handler,
                                                                 TokenDeEvento* t) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(TokenDeEvento t) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(IUnknown* handler,
                                                            TokenDeEvento* t) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(TokenDeEvento t) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_PermissionRequested(IUnknown* handler,
                                                            TokenDeEvento* t) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_PermissionRequested(TokenDeEvento t) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(IUnknown* handler, TokenDeEvento* t) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ProcessFailed(TokenDeEvento t) = 0;
  // The script runs in every document the view creates from then on; the handler only reports that
  // it was added.
  virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* feito) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) = 0;
  virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, IUnknown* feito) = 0;
  virtual HRESULT STDMETHODCALLTYPE CapturePreview(int formato, IStream* destino,
                                                   IUnknown* feito) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reload() = 0;
  // Sends the bridge's answer to the page as JSON text.
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) = 0;
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR texto) = 0;
  // The token written here is what `remove_WebMessageReceived` needs later; `VistaWeb` keeps it in
  // `mensagens_`.
  virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(
      ICoreWebView2WebMessageReceivedEventHandler* handler, TokenDeEvento* t) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(TokenDeEvento t) = 0;
};

} // namespace rivanto::webview2
