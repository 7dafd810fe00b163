# SPDX-License-Identifier: MIT
"""The Python module rs204 against its documented behaviour: codewords of both layouts, statuses
with and without erasures, shapes, argument errors, writes confined to the given arrays, threads."""

import doctest
import os
import re
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import rs204

LAYOUTS = [rs204.NATIVE, rs204.CONVENTIONAL]


def random_packets(n, seed=204):
    return np.random.default_rng(seed).integers(0, 256, (n, 188), dtype=np.uint8)


def damage(blocks, counts, seed=1):
    """Changes counts[i] distinct bytes of block i, each to a different value."""
    rng = np.random.default_rng(seed)
    rank = rng.random(blocks.shape).argsort(axis=1).argsort(axis=1)  # a random order per block
    changed = rank < np.asarray(counts)[:, None]
    blocks[changed] ^= rng.integers(1, 256, size=int(changed.sum()), dtype=np.uint8)


# GF(2^8) with x^8 + x^4 + x^3 + x^2 + 1, alpha = 2, for checking codewords independently.
EXP = np.zeros(255, dtype=np.int64)
EXP[0] = 1
for _i in range(1, 255):
    EXP[_i] = EXP[_i - 1] << 1 ^ (0x11D if EXP[_i - 1] & 0x80 else 0)
LOG = np.zeros(256, dtype=np.int64)
LOG[EXP] = np.arange(255)

# Codeword position of each block byte, and the generator roots alpha^r, per layout.
POSITIONS = {
    rs204.NATIVE: np.concatenate([np.arange(188) + 67, np.arange(16)]),
    rs204.CONVENTIONAL: 203 - np.arange(204),
}
ROOTS = {rs204.NATIVE: range(1, 17), rs204.CONVENTIONAL: range(0, 16)}


def syndromes(block, layout):
    """The block's polynomial evaluated at each generator root: all zero for a codeword."""
    values = block.astype(np.int64)
    nonzero = values != 0
    out = []
    for r in ROOTS[layout]:
        terms = EXP[(LOG[values[nonzero]] + r * POSITIONS[layout][nonzero]) % 255]
        out.append(int(np.bitwise_xor.reduce(terms)) if terms.size else 0)
    return out


@pytest.mark.parametrize("layout", LAYOUTS)
def test_blocks_are_codewords_of_their_layout_and_decode_back(layout):
    packets = random_packets(50)
    blocks = rs204.encode(packets, layout)
    assert blocks.dtype == np.uint8 and blocks.shape == (50, 204)
    assert np.array_equal(blocks[:, :188], packets)
    for block in blocks[:5]:
        assert syndromes(block, layout) == [0] * 16
    decoded, status = rs204.decode(blocks, layout=layout)
    assert decoded.dtype == np.uint8 and decoded.shape == (50, 188)
    assert status.dtype == np.int8 and status.shape == (50,)
    assert np.array_equal(decoded, packets) and not status.any()


def test_layouts_give_different_parity_and_native_is_the_default():
    packets = random_packets(4)
    native = rs204.encode(packets)
    assert np.array_equal(native, rs204.encode(packets, rs204.NATIVE))
    assert not np.array_equal(native[:, 188:], rs204.encode(packets, rs204.CONVENTIONAL)[:, 188:])
    # The names the documentation gives choose the same layouts as the constants.
    assert np.array_equal(native, rs204.encode(packets, "native"))
    assert np.array_equal(rs204.encode(packets, rs204.CONVENTIONAL), rs204.encode(packets, "conventional"))


@pytest.mark.parametrize("layout", LAYOUTS)
def test_status_per_block_for_0_to_8_changed_bytes_and_beyond(layout):
    # Block i gets i % 10 changed bytes, where 9 stands for 9 to 40: uncorrectable.  The fixed seed
    # draws no block beyond 8 changes that happens to lie within 8 of another codeword.
    packets = random_packets(400)
    sent = rs204.encode(packets, layout)
    counts = [i % 10 if i % 10 < 9 else 9 + i % 32 for i in range(400)]
    received = sent.copy()
    damage(received, counts)
    expected = np.array([c if c <= 8 else -1 for c in counts], dtype=np.int8)
    bad = expected == -1

    decoded, status = rs204.decode(received, layout)
    assert np.array_equal(status, expected)
    assert np.array_equal(decoded[~bad], packets[~bad])
    assert np.array_equal(decoded[bad], received[bad, :188])  # as received

    corrected = received.copy()
    assert np.array_equal(rs204.correct(corrected, layout), expected)
    assert np.array_equal(corrected[~bad], sent[~bad])  # parity bytes included
    assert np.array_equal(corrected[bad], received[bad])  # untouched


def erase_and_damage(blocks, erased, changed_erased, errors, seed=3):
    """Per block i: flags erased[i] bytes, changes changed_erased[i] of them and errors[i] others."""
    rng = np.random.default_rng(seed)
    rank = rng.random(blocks.shape).argsort(axis=1).argsort(axis=1)
    erased, changed_erased, errors = (np.asarray(v)[:, None] for v in (erased, changed_erased, errors))
    flags = rank < erased
    changed = (rank < changed_erased) | ((rank >= erased) & (rank < erased + errors))
    blocks[changed] ^= rng.integers(1, 256, size=int(changed.sum()), dtype=np.uint8)
    return flags


# (flags, flagged bytes changed, other bytes changed, status): e flags and f errors are
# corrected while e + 2 f <= 16; a flagged byte that held the right value is not counted.
ERASURE_CASES = [
    (0, 0, 8, 8), (16, 16, 0, 16), (8, 8, 4, 12), (2, 2, 7, 9), (10, 6, 0, 6), (12, 0, 2, 2),
    (17, 0, 0, -1), (17, 17, 0, -1), (4, 4, 7, -1), (0, 0, 9, -1),
]


@pytest.mark.parametrize("layout", LAYOUTS)
def test_erasures_extend_correction_to_e_plus_2f_up_to_16(layout):
    cases = ERASURE_CASES * 20
    packets = random_packets(len(cases))
    sent = rs204.encode(packets, layout)
    received = sent.copy()
    flags = erase_and_damage(received, *zip(*[c[:3] for c in cases]))
    expected = np.array([c[3] for c in cases], dtype=np.int8)
    good = expected >= 0

    decoded, status = rs204.decode(received, layout, erasures=flags, margin=0)
    assert np.array_equal(status, expected)
    assert np.array_equal(decoded[good], packets[good])
    assert np.array_equal(decoded[~good], received[~good, :188])
    assert np.array_equal(rs204.decode(received, layout, erasures=flags.view(np.uint8) * 7, margin=0)[1], expected)
    assert np.array_equal(rs204.decode(received, layout, erasures=flags.tobytes(), margin=0)[1], expected)

    corrected = received.copy()
    assert np.array_equal(rs204.correct(corrected, layout, erasures=flags.ravel(), margin=0), expected)
    assert np.array_equal(corrected[good], sent[good]) and np.array_equal(corrected[~good], received[~good])


# (flags, flagged bytes changed, other bytes changed, status with margin 2, the default): a
# decoding with flags must keep 2 checks unused, e + 2 f <= 14; blocks without flags, or that are
# codewords already, decode as with margin 0.
MARGIN_CASES = [
    (0, 0, 8, 8), (16, 0, 0, 0), (14, 14, 0, 14), (15, 15, 0, -1), (16, 16, 0, -1),
    (8, 8, 3, 11), (8, 8, 4, -1), (1, 1, 7, -1), (2, 0, 6, 6),
]


@pytest.mark.parametrize("layout", LAYOUTS)
def test_a_margin_keeps_checks_unused_by_decodings_with_flags(layout):
    cases = MARGIN_CASES * 10
    sent = rs204.encode(random_packets(len(cases)), layout)
    received = sent.copy()
    flags = erase_and_damage(received, *zip(*[c[:3] for c in cases]))
    expected = np.array([c[3] for c in cases], dtype=np.int8)
    good = expected >= 0
    assert np.array_equal(rs204.decode(received, layout, erasures=flags, margin=2)[1], expected)
    assert np.array_equal(rs204.decode(received, layout, erasures=flags)[1], expected)  # the default
    assert np.all(rs204.decode(received, layout, erasures=flags, margin=0)[1] >= 0)  # margin 0 takes them all
    corrected = received.copy()
    assert np.array_equal(rs204.correct(corrected, layout, erasures=flags), expected)
    assert np.array_equal(corrected[good], sent[good]) and np.array_equal(corrected[~good], received[~good])
    for margin in (-1, 17):
        with pytest.raises(ValueError, match=r"margin must be 0 to 16"):
            rs204.decode(received, layout, erasures=flags, margin=margin)
        with pytest.raises(ValueError, match=r"margin must be 0 to 16"):
            rs204.correct(corrected, layout, margin=margin)
    assert np.array_equal(corrected[good], sent[good]) and np.array_equal(corrected[~good], received[~good])


def soft_bits(blocks, confidence, flips=(), seed=5):
    """The blocks' bits as soft bits at the given confidence, with (block, bit, value) overrides."""
    bits = np.unpackbits(blocks, axis=1)  # most significant bit first, as the soft bits go
    llrs = np.where(bits == 1, -confidence, confidence).astype(np.int8)
    for block, bit, value in flips:
        llrs[block, bit] = value
    return llrs


@pytest.mark.parametrize("layout", LAYOUTS)
def test_decode_soft_uses_the_confidences_beyond_hard_decoding(layout):
    packets = random_packets(3)
    blocks = rs204.encode(packets, layout)
    # Block 0: 3 bytes wrong, decoded hard; block 1: 11 bytes wrong at low confidence, beyond hard
    # decoding but within the search; block 2: 11 bytes wrong at full confidence, beyond both.
    wrong = [(0, 8 * b + 1, 0) for b in (5, 60, 200)]
    wrong += [(1, 8 * b + 3, 0) for b in range(0, 11 * 17, 17)]
    wrong += [(2, 8 * b + 3, 0) for b in range(0, 11 * 17, 17)]
    llrs = soft_bits(blocks, 60)
    for block, bit, _ in wrong:
        llrs[block, bit] = (-2 if block < 2 else -60) * np.sign(llrs[block, bit])
    hard = np.packbits(llrs < 0, axis=1)
    decoded, status = rs204.decode_soft(llrs, layout)
    assert status.tolist() == [3, 11, -1]
    assert (decoded[:2] == packets[:2]).all()
    assert (decoded[2] == hard[2, :188]).all()  # the hard decision's data when nothing is found
    hard_decoded, hard_status = rs204.decode(hard, layout)
    assert hard_status.tolist() == [3, -1, -1]
    assert (decoded[0] == hard_decoded[0]).all()
    out = np.zeros((3, 188), np.uint8)
    assert rs204.decode_soft(llrs.tobytes(), layout, out=out)[0] is out
    assert (out == decoded).all()


def noisy_soft_bits(blocks, ebn0_db, seed=31):
    """The blocks sent as BPSK over Gaussian noise at Eb/N0 ebn0_db (code rate 188/204), their
    soft bits 4 times the log-likelihood ratio, rounded and saturated."""
    rng = np.random.default_rng(seed)
    variance = 1 / (2 * (188 / 204) * 10 ** (ebn0_db / 10))
    received = 1 - 2.0 * np.unpackbits(blocks, axis=1) + rng.normal(0, np.sqrt(variance), (len(blocks), 1632))
    return np.clip(np.rint(4 * 2 * received / variance), -127, 127).astype(np.int8)


def test_the_search_effort_trades_claims_and_zero_sets_is_hard_decoding():
    packets = random_packets(300, seed=31)
    llrs = noisy_soft_bits(rs204.encode(packets), 5.6)
    hard_decoded, hard_status = rs204.decode(np.packbits(llrs < 0, axis=1))
    decoded, status = rs204.decode_soft(llrs, sets=0)
    assert np.array_equal(status, hard_status) and np.array_equal(decoded, hard_decoded)

    default = rs204.decode_soft(llrs)
    explicit = rs204.decode_soft(llrs, sets=4096)  # the library's default
    assert all(np.array_equal(a, b) for a, b in zip(default, explicit))
    claimed = [hard_status >= 0]
    shallow_decoded, shallow_status = hard_decoded, hard_status
    for sets in (1, 64, 4096, 65535):
        decoded, status = rs204.decode_soft(llrs, sets=sets)
        kept = shallow_status >= 0  # every claim of the shallower search, with the same bytes
        assert np.array_equal(status[kept], shallow_status[kept]), sets
        assert np.array_equal(decoded[kept], shallow_decoded[kept]), sets
        assert np.array_equal(decoded[status >= 0], packets[status >= 0]), sets
        claimed.append(status >= 0)
        shallow_decoded, shallow_status = decoded, status
    counts = [int(c.sum()) for c in claimed]
    assert counts[0] < counts[1] < counts[2] < counts[3], counts  # at this noise each depth gains


def test_no_erasures_is_plain_decoding():
    received = rs204.encode(random_packets(40))
    damage(received, list(range(10)) * 4)
    plain = rs204.decode(received)
    for none in (None, np.zeros(received.shape, bool), np.zeros(received.size, np.uint8)):
        packets, status = rs204.decode(received, erasures=none)
        assert np.array_equal(packets, plain[0]) and np.array_equal(status, plain[1])


@pytest.mark.parametrize(
    "as_input",
    [
        lambda p: p.ravel(),
        lambda p: p.tobytes(),
        lambda p: bytearray(p.tobytes()),
        lambda p: memoryview(p.tobytes()),
        lambda p: np.asfortranarray(p),
        lambda p: np.repeat(p, 2, axis=0)[::2],  # every other row
        lambda p: np.concatenate([p, p], axis=1)[:, : p.shape[1]],  # rows twice as far apart
    ],
    ids=["1-D", "bytes", "bytearray", "memoryview", "fortran", "row-strided", "column-slice"],
)
def test_every_accepted_form_of_input_gives_the_same_result(as_input):
    packets = random_packets(6)
    blocks = rs204.encode(packets)
    assert np.array_equal(rs204.encode(as_input(packets)), blocks)
    blocks[2, 100] ^= 0x55
    decoded, status = rs204.decode(as_input(blocks))
    assert np.array_equal(decoded, packets) and list(status) == [0, 0, 1, 0, 0, 0]


def test_decode_leaves_its_input_alone_and_correct_fixes_a_bytearray():
    blocks = rs204.encode(random_packets(3))
    received = blocks.copy()
    received[1, 0] ^= 1
    before = received.copy()
    rs204.decode(received)
    assert np.array_equal(received, before)
    buffer = bytearray(received.tobytes())
    assert list(rs204.correct(buffer)) == [0, 1, 0]
    assert bytes(buffer) == blocks.tobytes()


@pytest.mark.parametrize("shape", [lambda n, width: (n, width), lambda n, width: (n * width,)], ids=["2-D", "1-D"])
def test_out_receives_the_results_in_place_of_a_new_array(shape):
    packets = random_packets(5)
    expected = rs204.encode(packets)
    blocks_out = np.zeros(shape(5, 204), np.uint8)
    assert rs204.encode(packets, out=blocks_out) is blocks_out
    assert np.array_equal(blocks_out.reshape(5, 204), expected)
    blocks_out.reshape(5, 204)[4, 7] ^= 1
    packets_out = np.zeros(shape(5, 188), np.uint8)
    decoded, status = rs204.decode(blocks_out, out=packets_out)
    assert decoded is packets_out and list(status) == [0, 0, 0, 0, 1]
    assert np.array_equal(packets_out.reshape(5, 188), packets)


@pytest.mark.parametrize("layout", LAYOUTS)
def test_empty_input(layout):
    assert rs204.encode(b"", layout).shape == (0, 204)
    packets, status = rs204.decode(np.zeros((0, 204), np.uint8), layout)
    assert packets.shape == (0, 188) and status.shape == (0,)
    assert rs204.correct(np.zeros(0, np.uint8), layout).shape == (0,)


def test_correct_writes_only_the_blocks_it_is_given():
    # The rows around the view are damaged blocks too: correcting them would change them.
    sent = rs204.encode(random_packets(10))
    whole = sent.copy()
    damage(whole, [3] * 10)
    around = whole.copy()
    view = whole[3:7]
    assert list(rs204.correct(view)) == [3] * 4
    assert np.array_equal(whole[3:7], sent[3:7])
    assert np.array_equal(whole[:3], around[:3]) and np.array_equal(whole[7:], around[7:])
    flat = whole.ravel()[204 * 8 : 204 * 9]
    assert list(rs204.correct(flat)) == [3]
    assert np.array_equal(whole[8], sent[8]) and np.array_equal(whole[9], around[9])


def read_only(blocks):
    blocks.flags.writeable = False
    return blocks


ZERO_BLOCKS = lambda: np.zeros((2, 204), np.uint8)  # noqa: E731


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda: rs204.encode(np.zeros(187, np.uint8)), ValueError, r"187 bytes.*188-byte packets"),
        (lambda: rs204.encode(np.zeros(377, np.uint8)), ValueError, r"377 bytes"),
        (lambda: rs204.encode(np.zeros((2, 204), np.uint8)), ValueError, r"rows of 204 bytes.*\(n, 188\)"),
        (lambda: rs204.encode(np.zeros((1, 2, 188), np.uint8)), ValueError, r"3 dimensions"),
        (lambda: rs204.encode(7), TypeError, r"uint8 numpy array or a bytes-like object, not int"),
        (lambda: rs204.decode(np.zeros(205, np.uint8)), ValueError, r"205 bytes.*204-byte blocks"),
        (lambda: rs204.decode(b"\0" * 188), ValueError, r"188 bytes"),
        (lambda: rs204.decode(np.zeros((3, 188), np.uint8)), ValueError, r"rows of 188 bytes"),
        (lambda: rs204.decode(np.zeros((), np.uint8)), ValueError, r"0 dimensions"),
        (lambda: rs204.correct(np.zeros(203, np.uint8)), ValueError, r"203 bytes"),
        (lambda: rs204.encode(b"", "Native"), ValueError, r"unknown layout 'Native'"),
        (lambda: rs204.decode(ZERO_BLOCKS(), layout=1), ValueError, r"unknown layout 1"),
        (lambda: rs204.correct(ZERO_BLOCKS(), None), ValueError, r"unknown layout None"),
        (lambda: rs204.encode(np.zeros(188, np.int8)), TypeError, r"dtype uint8, not int8"),
        (lambda: rs204.decode(np.zeros(204, np.uint16)), TypeError, r"not uint16"),
        (lambda: rs204.correct(np.zeros(204, bool)), TypeError, r"not bool"),
        (lambda: rs204.encode("x" * 188), TypeError, r"not str"),
        (lambda: rs204.decode([0] * 204), TypeError, r"not list"),
        (lambda: rs204.correct(b"\0" * 204), ValueError, r"read-only"),
        (lambda: rs204.correct(read_only(ZERO_BLOCKS())), ValueError, r"read-only"),
        (lambda: rs204.correct(np.zeros((204, 2), np.uint8).T), ValueError, r"not C-contiguous"),
        (lambda: rs204.correct(np.zeros((4, 204), np.uint8)[::2]), ValueError, r"not C-contiguous"),
        (lambda: rs204.encode(b"", out=bytearray()), TypeError, r"out must be a uint8 numpy array, not bytearray"),
        (lambda: rs204.encode(bytes(376), out=np.zeros((2, 204), np.int16)), TypeError, r"not int16"),
        (lambda: rs204.encode(bytes(376), out=np.zeros((3, 204), np.uint8)), ValueError, r"room for 3 blocks, not 2"),
        (lambda: rs204.decode(ZERO_BLOCKS(), out=np.zeros(376 + 1, np.uint8)), ValueError, r"377 bytes"),
        (lambda: rs204.decode(ZERO_BLOCKS(), out=read_only(np.zeros((2, 188), np.uint8))), ValueError, r"read-only"),
        (lambda: rs204.decode(ZERO_BLOCKS(), out=np.zeros((4, 188), np.uint8)[::2]), ValueError, r"not C-contiguous"),
        (lambda: rs204.decode(ZERO_BLOCKS(), 0, out=None), ValueError, r"unknown layout 0"),
        (lambda: rs204.decode(ZERO_BLOCKS(), erasures=np.zeros(408, np.int8)), TypeError, r"uint8 or bool, not int8"),
        (lambda: rs204.correct(ZERO_BLOCKS(), erasures=[0] * 408), TypeError, r"not list"),
        (lambda: rs204.decode(ZERO_BLOCKS(), erasures=np.zeros((3, 204), bool)), ValueError, r"of 3 blocks, not 2"),
        (lambda: rs204.correct(ZERO_BLOCKS(), erasures=bytes(407)), ValueError, r"407 bytes"),
        (lambda: rs204.decode(ZERO_BLOCKS(), erasures=np.zeros((2, 188), bool)), ValueError, r"rows of 188"),
        (lambda: rs204.decode_soft(np.zeros(1632, np.uint8)), TypeError, r"dtype int8, not uint8"),
        (lambda: rs204.decode_soft([0] * 1632), TypeError, r"int8 numpy array or a bytes-like object, not list"),
        (lambda: rs204.decode_soft(np.zeros(1633, np.int8)), ValueError, r"1633 bytes.*1632-byte soft blocks"),
        (lambda: rs204.decode_soft(np.zeros((2, 204), np.int8)), ValueError, r"rows of 204 bytes.*\(n, 1632\)"),
        (lambda: rs204.decode_soft(bytes(1632), "soft"), ValueError, r"unknown layout 'soft'"),
        (lambda: rs204.decode_soft(bytes(1632), out=np.zeros((2, 188), np.uint8)), ValueError, r"room for 2"),
        (lambda: rs204.decode(ZERO_BLOCKS(), margin=2.0), TypeError, r"margin must be an int, not float"),
        (lambda: rs204.correct(ZERO_BLOCKS(), margin=True), TypeError, r"margin must be an int, not bool"),
        (lambda: rs204.decode(ZERO_BLOCKS(), margin=2**70), ValueError, r"margin must be 0 to 16"),
        (lambda: rs204.decode_soft(bytes(1632), sets=-1), ValueError, r"sets must be 0 to 65535"),
        (lambda: rs204.decode_soft(bytes(1632), sets=65536), ValueError, r"sets must be 0 to 65535"),
        (lambda: rs204.decode_soft(bytes(1632), sets=2**70), ValueError, r"sets must be 0 to 65535"),
        (lambda: rs204.decode_soft(bytes(1632), sets=512.0), TypeError, r"sets must be an int, not float"),
        (lambda: rs204.decode_soft(bytes(1632), sets=True), TypeError, r"sets must be an int, not bool"),
        (lambda: rs204.decode_soft(bytes(1632), "native", None, 512), TypeError, r"decode_soft\(\) takes at most 2 positional"),
        (lambda: rs204.encode(bytes(188), "native", None), TypeError, r"encode\(\) takes at most 2 positional"),
        (lambda: rs204.decode(ZERO_BLOCKS(), outt=None), TypeError, r"decode\(\) got an unexpected keyword argument 'outt'"),
        (lambda: rs204.correct(ZERO_BLOCKS(), "native", layout="native"), TypeError, r"multiple values for argument 'layout'"),
        (lambda: rs204.decode_soft(layout="native"), TypeError, r"decode_soft\(\) missing required argument 'llrs'"),
        (lambda: rs204.implementation(1), TypeError, r"implementation\(\) takes at most 0 positional"),
        (lambda: rs204.energy_dispersal(np.zeros((2, 188), np.uint8), 8), ValueError, r"position must be 0 to 7"),
        (lambda: rs204.energy_dispersal(np.zeros((2, 188), np.uint8), -1), ValueError, r"position must be 0 to 7"),
        (lambda: rs204.energy_dispersal(b"\0" * 188), ValueError, r"read-only"),
        (lambda: rs204.energy_dispersal(np.zeros(189, np.uint8)), ValueError, r"189 bytes"),
        (lambda: rs204.interleave(np.zeros(205, np.uint8)), ValueError, r"205 bytes"),
        (lambda: rs204.interleave(ZERO_BLOCKS(), "x"), ValueError, r"unknown layout 'x'"),
        (lambda: rs204.deinterleave(np.zeros(12, np.int8)), ValueError, r"12 soft bits are not whole bytes"),
        (lambda: rs204.deinterleave(np.zeros(12, np.uint16)), TypeError, r"not uint16"),
    ],
)
def test_bad_arguments_raise_a_clear_error(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_out_sharing_memory_with_the_input_is_refused_before_anything_is_written():
    memory = np.zeros(204 * 3, np.uint8)
    memory[:188] = 1  # one packet, with the room of its block around it
    with pytest.raises(ValueError, match="shares memory"):
        rs204.encode(memory[:188], out=memory[100 : 100 + 204])
    with pytest.raises(ValueError, match="shares memory"):
        rs204.decode(memory[204:408], out=memory[:188 * 2].reshape(2, 188)[1:])
    assert not memory[188:].any() and (memory[:188] == 1).all()
    rs204.decode(memory[204:408], out=memory[:188])  # adjacent is fine
    blocks = rs204.encode(random_packets(2))
    blocks[0, 5] ^= 1
    before = blocks.copy()
    with pytest.raises(ValueError, match="blocks shares memory with erasures"):
        rs204.correct(blocks[:1], erasures=blocks.ravel()[100:304])
    with pytest.raises(ValueError, match="out shares memory with erasures"):
        flags = np.zeros(408, np.uint8)
        rs204.decode(blocks, erasures=flags, out=flags[:376])
    assert np.array_equal(blocks, before)


def test_a_refused_correct_leaves_the_blocks_untouched():
    blocks = rs204.encode(random_packets(2))
    blocks[0, 0] ^= 1
    before = blocks.copy()
    for bad_call in (lambda: rs204.correct(blocks, "x"), lambda: rs204.correct(blocks[:, :203])):
        with pytest.raises(ValueError):
            bad_call()
    assert np.array_equal(blocks, before)


def test_threads_decode_and_correct_their_own_arrays_at_once():
    def job(seed):
        layout = LAYOUTS[seed % 2]
        packets = random_packets(5000, seed)
        blocks = rs204.encode(packets, layout)
        counts = np.random.default_rng(seed).integers(0, 9, 5000)
        damage(blocks, counts, seed)
        decoded, status = rs204.decode(blocks, layout)
        corrected = rs204.correct(blocks, layout)
        return (np.array_equal(decoded, packets) and np.array_equal(status, counts)
                and np.array_equal(corrected, counts) and np.array_equal(blocks, rs204.encode(packets, layout)))

    with ThreadPoolExecutor(max_workers=8) as pool:
        assert all(pool.map(job, range(16)))


def test_version_implementation_and_documentation():
    assert re.fullmatch(r"\d+\.\d+\.\d+", rs204.__version__)
    compiled_in = os.environ.get("RS204_IMPLEMENTATIONS")
    assert compiled_in, "CTest names the engine's implementations in RS204_IMPLEMENTATIONS"
    assert rs204.implementation().split()[0] in compiled_in.split(",")
    for name in ("encode", "decode", "decode_soft", "correct", "implementation"):
        assert getattr(rs204, name).__doc__.strip()
    examples = doctest.testmod(rs204)  # the package's worked example, which must be there to pass
    assert examples.attempted > 0 and examples.failed == 0


def zero_group():
    group = np.zeros((8, 188), np.uint8)
    group[:, 0] = 0x47
    return group


def test_energy_dispersal_gives_the_check_value_and_is_its_own_inverse():
    group = zero_group()
    assert rs204.energy_dispersal(group) is None
    assert list(group[0, :7]) == [0xB8, 0x03, 0xF6, 0x08, 0x34, 0x30, 0xB8]
    assert list(group[1:, 0]) == [0x47] * 7
    packets = random_packets(20)
    packets[:, 0] = 0x47
    scrambled = packets.copy()
    rs204.energy_dispersal(scrambled, position=5)
    assert list(np.flatnonzero(scrambled[:, 0] == 0xB8)) == [3, 11, 19]  # (-i) % 8 == 5
    # Pieces continue the groups: the position of the next piece is (5 + 7) % 8.
    pieces = packets.copy()
    rs204.energy_dispersal(pieces[:7], 5)
    rs204.energy_dispersal(pieces[7:], 4)
    assert np.array_equal(pieces, scrambled)
    rs204.energy_dispersal(scrambled, 5)
    assert np.array_equal(scrambled, packets)


def test_a_scrambled_interleaved_stream_of_bytes_or_soft_bits_comes_back_through_the_chain():
    packets = random_packets(40, seed=9)
    packets[:, 0] = 0x47
    scrambled = packets.copy()
    rs204.energy_dispersal(scrambled)
    sent = rs204.interleave(rs204.encode(scrambled))
    assert sent.shape == (51, 204) and (sent[:, 0] == 0x47).sum() == 51 - 5  # 0xB8 every 8 blocks
    assert np.array_equal(rs204.deinterleave(sent), rs204.encode(scrambled))
    assert rs204.deinterleave(sent.tobytes()).shape == (40, 204)
    # A burst of 96 bytes in the channel: at most 8 in any block once de-interleaved.
    hit = sent.copy().ravel()
    hit[3000:3096] ^= 0xFF
    decoded, status = rs204.decode(rs204.deinterleave(hit))
    assert status.max() <= 8 and (status >= 0).all()
    # Soft bits of the same channel, a byte's 8 bits moving together.
    llrs = np.where(np.unpackbits(hit.reshape(-1, 204), axis=1) == 1, -30, 30).astype(np.int8)
    weak = np.unpackbits(hit.reshape(-1, 204), axis=1) != np.unpackbits(sent, axis=1)
    llrs[weak] = np.sign(llrs[weak]) * 2  # the wrong bits, unsure
    soft_decoded, soft_status = rs204.decode_soft(rs204.deinterleave(llrs))
    assert rs204.deinterleave(llrs).shape == (40, 1632)
    assert np.array_equal(soft_decoded, decoded) and np.array_equal(soft_status, status)
    position = (-int(np.flatnonzero(soft_decoded[:, 0] == 0xB8)[0])) % 8
    rs204.energy_dispersal(soft_decoded, position)
    assert np.array_equal(soft_decoded, packets)


def test_deinterleave_of_a_stream_shorter_than_the_fill_or_not_whole_blocks():
    assert rs204.deinterleave(np.zeros((11, 204), np.uint8)).shape == (0, 204)
    assert rs204.deinterleave(np.zeros(100, np.uint8)).shape == (0,)
    assert rs204.deinterleave(np.zeros(2244 + 5, np.uint8)).shape == (5,)
    assert rs204.deinterleave(np.zeros(8 * (2244 + 5), np.int8)).shape == (40,)
