# Two entry points: `make run` builds the Linux program and runs it in the lab (a local world of
# network namespaces with real WireGuard relays), `make test` installs what is missing, builds
# both targets and runs every suite offline, the lab's end-to-end suite last.
SHELL := /bin/bash
# Compiler cache keys are taken relative to the checkout, so every clone of the repository shares
# what another one already compiled.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
.DEFAULT_GOAL := test
.PHONY: run run-host test deps assets linux windows release coverage test-linux test-windows test-web test-lab clean

deps:
	./tools/install-deps.sh

assets: deps
	@if [[ -f tools/gen-assets.mjs ]]; then node tools/gen-assets.mjs; fi

linux: assets
	cmake --preset linux >/dev/null
	cmake --build --preset linux

windows: assets
	cmake --preset windows >/dev/null
	cmake --build --preset windows

# The installer users download, pointing at the real service: it needs the registry certificate's
# SHA-256 and the WireGuard package's, e.g.
# make release RIVANTO_REGISTRY_SHA256=<hex> RIVANTO_WG_SHA256=<hex>  → build/release/Rivanto-Setup.exe
release: assets
	cmake --preset release -DRIVANTO_REGISTRY_SHA256="$(RIVANTO_REGISTRY_SHA256)" \
	  -DRIVANTO_WG_SHA256="$(RIVANTO_WG_SHA256)" >/dev/null
	cmake --build --preset release

# Both targets built with coverage counters, their suites run, one summary per target and one for
# the Windows-only files. Slow; not part of `test`.
coverage: assets
	./tools/coverage.sh

# The lab (lab/mundo): rivanto inside a local world with real relays and game servers, its address
# bridged to this machine's loopback; Ctrl+C tears it all down. The lab needs root.
run: linux
	@if [[ $$(id -u) -eq 0 ]]; then lab/mundo run; \
	else sudo env DISPLAY="$${DISPLAY:-}" WAYLAND_DISPLAY="$${WAYLAND_DISPLAY:-}" \
	  XAUTHORITY="$${XAUTHORITY:-}" lab/mundo run; fi

# Runs without a window, inside a network namespace of its own (loopback only) unless
# RIVANTO_ONLINE=1 is given; the address to open is printed on the first line.
run-host: linux
	@if [[ "$${RIVANTO_ONLINE:-}" == 1 ]]; then ZUVEL_NO_WINDOW=$${ZUVEL_NO_WINDOW:-1} build/linux/rivanto; \
	else ZUVEL_NO_WINDOW=$${ZUVEL_NO_WINDOW:-1} ./tools/offline build/linux/rivanto; fi

test-linux: linux
	./tools/offline ctest --preset linux

test-windows: windows
	prefix=$$(mktemp -d) && trap 'rm -rf "$$prefix"' EXIT && \
	  WINEPREFIX=$$prefix/wine ./tools/offline ctest --preset windows

# The program ends other copies of itself at start: the browser tests get a process namespace
# of their own so they never reach a copy running outside them.
test-web: linux
	@if compgen -G "tests/web/*.test.mjs" >/dev/null; then \
	  ./tools/offline unshare -p -f --mount-proc node --test --test-concurrency=1 tests/web/; fi

# The end-to-end suite in a world of its own, brought up and torn down around it, inside an
# offline namespace like every other suite.
test-lab: linux
	./tools/offline lab/mundo test node --test --test-concurrency=1 tests/lab/

test: test-linux test-windows test-web test-lab

clean:
	rm -rf build
