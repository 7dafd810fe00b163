# SPDX-License-Identifier: MIT
"""Types of the extension rs204._rs204; tests/python/test_package.py keeps them to the module."""

from typing import Final, Literal, Optional, Union

import numpy
import numpy.typing

Layout = Literal["native", "conventional"]
Bytes = Union[numpy.typing.NDArray[numpy.uint8], bytes, bytearray, memoryview]
WritableBytes = Union[numpy.typing.NDArray[numpy.uint8], bytearray, memoryview]
UInt8Array = numpy.typing.NDArray[numpy.uint8]

__version__: Final[str]
NATIVE: Final = "native"
CONVENTIONAL: Final = "conventional"

def encode(packets: Bytes, layout: Layout = "native", *, out: Optional[UInt8Array] = None) -> UInt8Array: ...
Flags = Union[numpy.typing.NDArray[numpy.uint8], numpy.typing.NDArray[numpy.bool_], bytes, bytearray, memoryview]

def decode(
    blocks: Bytes,
    layout: Layout = "native",
    *,
    erasures: Optional[Flags] = None,
    out: Optional[UInt8Array] = None,
    margin: int = 2,
) -> tuple[UInt8Array, numpy.typing.NDArray[numpy.int8]]: ...
def decode_soft(
    llrs: Union[numpy.typing.NDArray[numpy.int8], bytes, bytearray, memoryview],
    layout: Layout = "native",
    *,
    out: Optional[UInt8Array] = None,
    sets: int = 4096,
) -> tuple[UInt8Array, numpy.typing.NDArray[numpy.int8]]: ...
def correct(
    blocks: WritableBytes, layout: Layout = "native", *, erasures: Optional[Flags] = None, margin: int = 2
) -> numpy.typing.NDArray[numpy.int8]: ...
def energy_dispersal(packets: WritableBytes, position: int = 0) -> None: ...
def interleave(blocks: Bytes, layout: Layout = "native") -> UInt8Array: ...
def deinterleave(
    stream: Union[numpy.typing.NDArray[numpy.int8], Bytes],
) -> Union[UInt8Array, numpy.typing.NDArray[numpy.int8]]: ...
def implementation() -> str: ...
