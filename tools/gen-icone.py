#!/usr/bin/env python3
"""Draws the program's 256 x 256 icon as a PNG with transparency: the mark of web/icone.svg (a
dark rounded square, an orange rising line, a light and an orange dot). Usage: gen-icone.py OUT"""
import math
import struct
import sys
import zlib

LADO = 256
ESCALA = LADO / 64  # the mark is drawn on a 64-unit grid
AMOSTRAS = 3  # samples per pixel side, for smooth edges

FUNDO = (0x0B, 0x0C, 0x0E)
CLARO = (0xF5, 0xF6, 0xF7)
LARANJA = (0xFF, 0x5A, 0x00)
GRADIENTE = [(0.0, (0xFF, 0xB0, 0x20)), (0.5, (0xFF, 0x7A, 0x2E)), (1.0, (0xFF, 0x5A, 0x00))]
LINHA = [(14, 46), (27, 20), (37, 36), (50, 14)]


def dentro_do_quadrado(x, y, raio=16):
    cx = min(max(x, raio), 64 - raio)
    cy = min(max(y, raio), 64 - raio)
    return (x - cx) ** 2 + (y - cy) ** 2 <= raio * raio


def distancia_ao_segmento(px, py, a, b):
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def cor_do_gradiente(x, y):
    t = max(0.0, min(1.0, (x + y) / 128))
    for (t0, c0), (t1, c1) in zip(GRADIENTE, GRADIENTE[1:]):
        if t <= t1:
            f = (t - t0) / (t1 - t0)
            return tuple(round(c0[i] + (c1[i] - c0[i]) * f) for i in range(3))
    return GRADIENTE[-1][1]


def amostra(x, y):
    """The colour at a point of the 64-unit grid, or None outside the mark."""
    if math.hypot(x - 50, y - 14) <= 5:
        return LARANJA
    if math.hypot(x - 14, y - 46) <= 5:
        return CLARO
    if min(distancia_ao_segmento(x, y, a, b) for a, b in zip(LINHA, LINHA[1:])) <= 3.5:
        return cor_do_gradiente(x, y)
    if dentro_do_quadrado(x, y):
        return FUNDO
    return None


def pixel(px, py):
    soma = [0, 0, 0]
    cobertos = 0
    for sy in range(AMOSTRAS):
        for sx in range(AMOSTRAS):
            cor = amostra((px + (sx + 0.5) / AMOSTRAS) / ESCALA, (py + (sy + 0.5) / AMOSTRAS) / ESCALA)
            if cor:
                cobertos += 1
                for i in range(3):
                    soma[i] += cor[i]
    if not cobertos:
        return b"\0\0\0\0"
    alfa = round(255 * cobertos / (AMOSTRAS * AMOSTRAS))
    return bytes(round(c / cobertos) for c in soma) + bytes([alfa])


def bloco(tipo, dados):
    corpo = tipo + dados
    return struct.pack(">I", len(dados)) + corpo + struct.pack(">I", zlib.crc32(corpo) & 0xFFFFFFFF)


def main():
    linhas = b"".join(b"\0" + b"".join(pixel(x, y) for x in range(LADO)) for y in range(LADO))
    png = (b"\x89PNG\r\n\x1a\n" + bloco(b"IHDR", struct.pack(">IIBBBBB", LADO, LADO, 8, 6, 0, 0, 0))
           + bloco(b"IDAT", zlib.compress(linhas, 9)) + bloco(b"IEND", b""))
    with open(sys.argv[1], "wb") as saida:
        saida.write(png)


if __name__ == "__main__":
    main()
