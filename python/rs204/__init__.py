# SPDX-License-Identifier: MIT
"""The (204, 188) Reed-Solomon code of 188-byte transport-stream packets, on numpy arrays.

Encoding turns each 188-byte packet into a 204-byte block: the packet's bytes followed by 16
parity bytes.  Decoding corrects up to 8 changed bytes anywhere in a block and says, per block,
how many it corrected (0 to 8) or that the block is uncorrectable (-1).  Given erasures= (one
flag per block byte, nonzero where the byte is known to be unreliable), it corrects e flagged
and f other changed bytes whenever e + 2 f <= 16 - margin: margin= is 2 by default, as the rs204
tool's, two checks kept against maps that miss errors (0 trusts the flags completely).

    >>> import numpy, rs204
    >>> packets = numpy.random.default_rng(1).integers(0, 256, (1000, 188), dtype=numpy.uint8)
    >>> blocks = rs204.encode(packets)            # shape (1000, 204)
    >>> blocks[7, [3, 50, 190]] ^= 0xFF           # change 3 bytes of block 7
    >>> decoded, status = rs204.decode(blocks)
    >>> int(status[7]), bool((decoded == packets).all())
    (3, True)
    >>> status = rs204.correct(blocks)            # or correct the blocks in place
    >>> int(status[7]), bool((blocks == rs204.encode(packets)).all())
    (3, True)
    >>> blocks[9, :12] = 0                         # 12 bytes lost, and known to be
    >>> lost = numpy.zeros(blocks.shape, dtype=bool)
    >>> lost[9, :12] = True
    >>> decoded, status = rs204.decode(blocks, erasures=lost)
    >>> bool((decoded == packets).all())
    True

Arguments are uint8 numpy arrays of shape (n, 188) or (n, 204), 1-D arrays of a whole number
of records, or bytes-like objects; correct() needs a writable C-contiguous array.  Every call
takes the layout of the code, 'native' (NATIVE, the default: generator roots alpha^1..alpha^16,
parity at x^0..x^15 and the data above the 51 zero symbols) or 'conventional' (CONVENTIONAL:
roots alpha^0..alpha^15, the data first from x^203 down, as shortened codes are usually laid
out).  Both layouts correct the same errors; their blocks differ in the parity bytes.

decode_soft() takes the soft bits of an inner decoder instead of bytes: an int8 array of shape
(n, 1632), 8 confidences per block byte (positive: the bit is more likely 0), and decodes
blocks that hard decoding cannot by searching their least reliable bytes.

A broadcast chain scrambles the packets before encoding and interleaves the blocks after it;
energy_dispersal(), interleave() and deinterleave() are those steps.  A capture of soft bits
behind the inner decoder, interleaved and scrambled, is read back so:

    >>> sent = rs204.interleave(rs204.encode(packets))      # packets as above, not scrambled here
    >>> llrs = numpy.where(numpy.unpackbits(sent, axis=1) == 1, -20, 20).astype(numpy.int8)
    >>> decoded, status = rs204.decode_soft(rs204.deinterleave(llrs))
    >>> bool((decoded == packets).all())
    True

The calls release the GIL while the engine works, so Python threads decode in parallel, and the
engine runs the whole array in one call at the speed of the C library.  encode() and decode()
write into a given array with out=, to spare allocating fresh memory on every call of a loop.
"""

from ._rs204 import (
    CONVENTIONAL,
    NATIVE,
    __version__,
    correct,
    decode,
    decode_soft,
    deinterleave,
    encode,
    energy_dispersal,
    implementation,
    interleave,
)

__all__ = [
    "encode",
    "decode",
    "decode_soft",
    "correct",
    "energy_dispersal",
    "interleave",
    "deinterleave",
    "implementation",
    "NATIVE",
    "CONVENTIONAL",
    "__version__",
]
