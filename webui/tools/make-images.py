#!/usr/bin/python3
"""Paints the page's two images: the paper background and the shell illustration.

Run with Debian's python3 (python3-pil, python3-numpy):  webui/tools/make-images.py
Every random choice comes from fixed seeds, so a rebuild gives the same pictures.
"""
import pathlib

import numpy as np
from PIL import Image

WEBUI = pathlib.Path(__file__).resolve().parent.parent

PAPER_SIZE = (964, 598)
SHELL_SIZE = (1024, 1536)


def smooth_noise(rng, width, height, cells):
    """Value noise: random cells blown up with bicubic smoothing, scaled to 0..1."""
    cells_x = max(2, int(cells))
    cells_y = max(2, int(cells * height / width))
    coarse = rng.random((cells_y, cells_x)).astype(np.float32)
    img = Image.fromarray(coarse, mode="F").resize((width, height), Image.BICUBIC)
    field = np.asarray(img, dtype=np.float32)
    lo, hi = field.min(), field.max()
    return (field - lo) / (hi - lo + 1e-9)


def fractal_noise(rng, width, height, base_cells, octaves, falloff=0.55):
    total = np.zeros((height, width), np.float32)
    weight, norm, cells = 1.0, 0.0, base_cells
    for _ in range(octaves):
        total += weight * smooth_noise(rng, width, height, cells)
        norm += weight
        weight *= falloff
        cells *= 2.1
    return total / norm


def blur(field, sigma):
    """Separable Gaussian blur with edge padding (Pillow cannot blur float images)."""
    reach = max(1, int(np.ceil(3 * sigma)))
    offsets = np.arange(-reach, reach + 1)
    kernel = np.exp(-0.5 * (offsets / sigma) ** 2)
    kernel /= kernel.sum()
    out = field.astype(np.float32)
    for axis in (0, 1):
        padded = np.pad(out, [(reach, reach) if a == axis else (0, 0) for a in (0, 1)], mode="edge")
        length = out.shape[axis]
        out = sum(w * np.take(padded, np.arange(i, i + length), axis=axis) for i, w in enumerate(kernel))
    return out.astype(np.float32)


# ----------------------------------------------------------------------------- paper

def make_paper(path):
    width, height = PAPER_SIZE
    rng = np.random.default_rng(1871)
    ys, xs = np.mgrid[0:height, 0:width].astype(np.float32)

    cream = np.array([243, 232, 207], np.float32)
    tan = np.array([214, 190, 150], np.float32)
    umber = np.array([120, 84, 50], np.float32)

    # Broad mottling decides how far each spot has drifted from cream to tan.
    mottle = fractal_noise(rng, width, height, 5, 5)
    amount = 0.18 + 0.45 * (mottle - 0.5)

    # Aged sheets brown at the edges first.
    nx = (xs - width / 2) / (width / 2)
    ny = (ys - height / 2) / (height / 2)
    edge = np.clip(np.sqrt(nx ** 2 * 0.85 + ny ** 2 * 1.1) - 0.45, 0, None)
    amount += 0.55 * edge ** 1.6

    # Faint tide-mark stains: a pale pool with a darker, broken, uneven rim.
    for _ in range(4):
        cx, cy = rng.uniform(0, width), rng.uniform(0, height)
        r = rng.uniform(40, 120)
        angle = np.arctan2(ys - cy, xs - cx)
        wobble = 1 + sum(rng.uniform(0.02, 0.09) / k * np.sin(k * angle + rng.uniform(0, 6.3))
                         for k in range(2, 7))
        d = np.sqrt((xs - cx) ** 2 + (ys - cy) ** 2) / (r * wobble)
        broken = np.clip(0.35 + 0.9 * np.sin(angle + rng.uniform(0, 6.3)), 0, 1)
        pool = np.clip(1 - d, 0, 1) ** 0.6 * 0.09
        rim = np.exp(-((d - 1) / 0.06) ** 2) * 0.17 * broken
        amount += (pool + rim) * rng.uniform(0.5, 1.0)

    amount = np.clip(amount, 0, 1.2)
    rgb = cream[None, None, :] + (tan - cream)[None, None, :] * amount[..., None]

    # Paper fibre: fine grain with a slight horizontal lay.
    grain = rng.normal(0, 1, (height, width)).astype(np.float32)
    grain = 0.6 * blur(grain, 0.7) + 0.4 * blur(np.repeat(blur(grain, 0.5)[:, ::3], 3, axis=1)[:, :width], 0.6)
    streak = smooth_noise(rng, width, height, 3)  # keeps the fibre uneven
    rgb += (grain * (3.5 + 2.5 * streak))[..., None]

    # A scatter of darker flecks of dust and fibre.
    flecks = np.zeros((height, width), np.float32)
    for _ in range(110):
        fx, fy = int(rng.uniform(0, width)), int(rng.uniform(0, height))
        size = rng.uniform(0.5, 1.8)
        strength = rng.uniform(0.25, 0.8)
        y0, y1 = max(0, fy - 5), min(height, fy + 6)
        x0, x1 = max(0, fx - 5), min(width, fx + 6)
        d2 = (xs[y0:y1, x0:x1] - fx) ** 2 + ((ys[y0:y1, x0:x1] - fy) * rng.uniform(0.6, 1.6)) ** 2
        flecks[y0:y1, x0:x1] = np.maximum(flecks[y0:y1, x0:x1], strength * np.exp(-d2 / (size ** 2)))
    rgb = rgb * (1 - flecks[..., None] * 0.55) + umber * flecks[..., None] * 0.55

    img = Image.fromarray(np.clip(rgb, 0, 255).astype(np.uint8), "RGB")
    img.save(path, "JPEG", quality=92, progressive=False, optimize=True, subsampling=0)


# ----------------------------------------------------------------------------- shell

APEX_Y = 199.0
AXIS_X = 548.0
BODY_TOP = 690.0          # suture of the body whorl, measured on the axis
BASE_Y = 1329.0
SUTURE_SLOPE = 0.16       # sutures fall towards the aperture side
FIRST_WHORL = 160.0       # height of the whorl just above the body whorl
WHORL_RATIO = 0.7


def whorl_bounds():
    """Suture heights from the body whorl up to the apex, each whorl smaller by a constant ratio."""
    bounds = [BODY_TOP]
    h = FIRST_WHORL
    while bounds[-1] - h > APEX_Y + 4:
        bounds.append(bounds[-1] - h)
        h *= WHORL_RATIO
    bounds.append(APEX_Y)
    return bounds


def spire_half_width(u):
    return np.clip(u - APEX_Y, 0, None) * (232.0 / (BODY_TOP - APEX_Y))


def body_half_width(u):
    top_w, max_w, max_at = 232.0, 300.0, 930.0
    upper = top_w + (max_w - top_w) * np.sin(np.clip((u - BODY_TOP) / (max_at - BODY_TOP), 0, 1) * np.pi / 2)
    lower_t = np.clip((u - max_at) / (BASE_Y - max_at), 0, 1)
    lower = max_w * np.sqrt(np.clip(1 - lower_t ** 2.2, 0, 1))
    return np.where(u < max_at, upper, lower)


def make_shell(path):
    width, height = SHELL_SIZE
    rng = np.random.default_rng(4242)
    ys, xs = np.mgrid[0:height, 0:width].astype(np.float32)
    dx = xs - AXIS_X

    # Spiral coordinate: height along the axis with the sutures' slant taken out,
    # so every suture is a line of constant u.
    u = ys - SUTURE_SLOPE * dx

    bounds = whorl_bounds()
    band_t = np.zeros_like(u)        # 0 at a whorl's upper suture, 1 at its lower one
    band_h = np.full_like(u, 1.0)
    band_index = np.full(u.shape, -1, np.int32)
    for k in range(len(bounds) - 1):
        lower, upper = bounds[k], bounds[k + 1]
        inside = (u >= upper) & (u < lower)
        band_t = np.where(inside, (u - upper) / (lower - upper), band_t)
        band_h = np.where(inside, lower - upper, band_h)
        band_index = np.where(inside, k + 1, band_index)
    in_body = u >= BODY_TOP
    body_t = np.clip((u - BODY_TOP) / (BASE_Y - BODY_TOP), 0, 1)

    # Each spire whorl swells between its sutures; the body whorl has its own round profile.
    swell = 1 + 0.13 * np.sin(np.clip(band_t, 0, 1) ** 0.8 * np.pi)
    half_w = np.where(in_body, body_half_width(u), spire_half_width(u) * swell)
    half_w = np.maximum(half_w, 1e-3)
    body_edge = np.abs(dx) - half_w

    # The aperture: a tilted oval at the lower right, rimmed by a thick pale lip.
    ax, ay, a_rx, a_ry, tilt = 697.0, 1068.0, 160.0, 232.0, np.deg2rad(-14)
    ca, sa = np.cos(tilt), np.sin(tilt)
    px, py = (xs - ax) * ca - (ys - ay) * sa, (xs - ax) * sa + (ys - ay) * ca
    ap_r = np.sqrt((px / a_rx) ** 2 + (py / a_ry) ** 2)
    # The outer lip is thick and flared; the inner lip is a thin glaze over the body whorl.
    outward = np.clip(0.5 + 0.5 * np.cos(np.arctan2(py / a_ry, px / a_rx) + 0.3), 0, 1)
    lip_w = (8.0 + 24.0 * outward ** 1.5) / a_rx
    ap_edge = (ap_r - (1 + lip_w)) * a_rx * 0.9

    edge = np.minimum(body_edge, ap_edge)
    alpha = np.clip(0.5 - edge / 1.6, 0, 1)
    # A point at the very tip, not a blunt end.
    alpha *= np.clip((ys - APEX_Y + 1) / 2, 0, 1)
    alpha *= np.clip((BASE_Y + 1 - ys) / 2, 0, 1)

    # ---- body colour: warm browns, spiral colour bands, fine growth lines
    p = np.clip(dx / half_w, -1, 1)
    nz = np.sqrt(np.clip(1 - p ** 2, 0, 1))
    t_local = np.where(in_body, body_t, band_t)
    ny = np.where(in_body, -np.cos(np.clip(body_t * 1.25, 0, 1) * np.pi) * 0.55,
                  -np.cos(band_t * np.pi) * 0.75)
    norm = np.sqrt(p ** 2 + ny ** 2 + nz ** 2) + 1e-6
    light = np.array([-0.55, -0.55, 0.63])
    light /= np.linalg.norm(light)
    lambert = np.clip((p * light[0] + ny * light[1] + nz * light[2]) / norm, 0, 1)
    shade = 0.35 + 0.75 * lambert

    pale = np.array([214, 170, 118], np.float32)
    mid = np.array([160, 106, 62], np.float32)
    dark = np.array([92, 55, 30], np.float32)

    mottle = fractal_noise(rng, width, height, 10, 5)
    hue_mix = np.clip(0.45 + 0.5 * (mottle - 0.5), 0, 1)

    # Spiral bands follow the sutures: two broad dark bands on the body whorl, one on each spire whorl.
    spiral_pos = np.where(in_body, (u - BODY_TOP) / 95.0, band_t * 1.4)
    bands = 0.5 + 0.5 * np.sin(spiral_pos * np.pi * 2 + 0.8)
    bands = bands ** 3
    # Growth lines run across the whorls, bending a little as they go down.
    theta = np.arcsin(p) + 0.55 * t_local ** 1.5 - 0.25 * t_local + 0.24 * (mottle - 0.5)
    growth_freq = np.where(in_body, 70.0, 34.0)
    growth = 0.5 + 0.5 * np.sin(theta * growth_freq)
    growth = growth ** 6
    coarse_growth = (0.5 + 0.5 * np.sin(theta * 9.0 + mottle * 3)) ** 4
    striae = (0.5 + 0.5 * np.sin(u * 1.6 + mottle * 2)) ** 10

    base = pale[None, None] * (1 - hue_mix[..., None]) + mid[None, None] * hue_mix[..., None]
    darkness = 0.40 * bands + 0.30 * growth + 0.16 * coarse_growth + 0.07 * striae
    rgb = base * (1 - darkness[..., None]) + dark[None, None] * darkness[..., None]
    rgb *= shade[..., None]

    # Sutures: a fine ink line with the shadow of the whorl above just under it.
    dist_to_suture = np.full_like(u, 1e9)
    for b in bounds[:-1]:
        dist_to_suture = np.minimum(dist_to_suture, np.abs(u - b))
    suture_ink = np.exp(-(dist_to_suture / 1.6) ** 2)
    below = np.zeros_like(u)
    for b in bounds[:-1]:
        below = np.maximum(below, np.where(u > b, np.exp(-(u - b) / 10.0), 0))
    rgb *= (1 - 0.55 * suture_ink - 0.25 * below)[..., None]

    # A soft sheen where the light falls, as a painter would leave paper showing.
    highlight = np.clip(lambert - 0.82, 0, None) / 0.18
    rgb = rgb * (1 - 0.35 * highlight[..., None]) + np.array([250, 236, 210])[None, None] * 0.35 * highlight[..., None]

    # ---- aperture: pearly pink to mauve inside, a pale lip, the columella on its inner side
    inside_ap = np.clip((1 - ap_r) * a_rx / 1.5, 0, 1)
    depth = np.clip(1 - ap_r, 0, 1)
    deep = np.array([128, 78, 112], np.float32)
    rose = np.array([232, 176, 186], np.float32)
    pearl = np.array([246, 222, 226], np.float32)
    # Deeper (darker, bluer) towards the upper left, where the shell winds inwards.
    inward = np.clip(0.55 - (px / a_rx) * 0.5 - (py / a_ry) * 0.5, 0, 1) ** 1.3
    inner = rose[None, None] * (1 - inward[..., None]) + deep[None, None] * inward[..., None]
    nacre = 0.5 + 0.5 * np.sin((px * 0.05 + py * 0.035) + 6 * fractal_noise(rng, width, height, 14, 3))
    inner = inner * (1 - 0.22 * nacre[..., None]) + pearl[None, None] * 0.22 * nacre[..., None]
    inner *= (0.82 + 0.25 * depth)[..., None] ** 0.5
    sheen = np.exp(-((px + 30) ** 2 / 1800 + (py - 70) ** 2 / 8000))
    # The flared lip throws a shadow onto the inside just within it.
    inner *= (1 - 0.35 * np.exp(-((1 - ap_r) / 0.08)) * outward)[..., None]
    inner = inner * (1 - 0.45 * sheen[..., None]) + pearl[None, None] * 0.45 * sheen[..., None]

    lip_band = np.clip((ap_r - 1) * a_rx / 1.5 + 0.5, 0, 1) * np.clip(((1 + lip_w) - ap_r) * a_rx / 1.5 + 0.5, 0, 1)
    lip_pos = np.clip((ap_r - 1) / lip_w, 0, 1)
    lip_round = np.sin(lip_pos * np.pi)
    lip_col = np.array([246, 236, 214], np.float32)
    lip_rgb = lip_col[None, None] * (0.78 + 0.22 * lip_round[..., None])
    lip_rgb *= (1 - 0.25 * np.exp(-((lip_pos - 1) / 0.12) ** 2))[..., None]
    # The lip is thinner and greyer where it crosses onto the body whorl (the columella side).
    on_body_side = np.clip(-(px / a_rx) - 0.2, 0, 1)
    lip_rgb = lip_rgb * (1 - 0.25 * on_body_side[..., None]) + np.array([205, 180, 160])[None, None] * 0.25 * on_body_side[..., None]

    rgb = rgb * (1 - lip_band[..., None]) + lip_rgb * lip_band[..., None]
    rgb = rgb * (1 - inside_ap[..., None]) + inner * inside_ap[..., None]
    ap_ink = np.exp(-(((ap_r - 1) * a_rx) / 1.8) ** 2) + 0.8 * np.exp(-(((ap_r - 1 - lip_w) * a_rx) / 1.5) ** 2)
    rgb *= (1 - 0.45 * np.clip(ap_ink, 0, 1))[..., None]

    # ---- watercolour finish: pigment pooling at the outline, granulation, an ink contour
    rim = np.exp(-np.clip(-edge, 0, None) / 9.0) * (edge < 1)
    rgb *= (1 - 0.30 * rim)[..., None]
    granulation = blur(rng.normal(0, 1, (height, width)).astype(np.float32), 0.8)
    rgb += (granulation * 6.0)[..., None]
    contour = np.exp(-((edge + 1.2) / 1.3) ** 2)
    rgb = rgb * (1 - 0.6 * contour[..., None]) + np.array([60, 38, 22])[None, None] * 0.6 * contour[..., None]

    rgba = np.dstack([np.clip(rgb, 0, 255), np.clip(alpha * 255, 0, 255)])
    rgba[alpha <= 0, :3] = 0
    Image.fromarray(np.round(rgba).astype(np.uint8), "RGBA").save(path, "PNG", optimize=False)


def main():
    make_paper(WEBUI / "paper-bg.jpg")
    make_shell(WEBUI / "shell.png")


if __name__ == "__main__":
    main()
