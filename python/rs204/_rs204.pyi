from typing import Final, Literal, Union

import numpy
import numpy.typing

Layout = Literal["native", "conventional"]
Bytes = Union[numpy.typing.NDArray[numpy.uint8], bytes, bytearray, memoryview]

__version__: Final[str]
NATIVE: Final = "native"
CONVENTIONAL: Final = "conventional"

def encode(packets: Bytes, layout: Layout = "native") -> numpy.typing.NDArray[numpy.uint8]: ...
def decode(
    blocks: Bytes, layout: Layout = "native"
) -> tuple[numpy.typing.NDArray[numpy.uint8], numpy.typing.NDArray[numpy.int8]]: ...
def correct(blocks: Union[numpy.typing.NDArray[numpy.uint8], bytearray, memoryview],
            layout: Layout = "native") -> numpy.typing.NDArray[numpy.int8]: ...
def implementation() -> str: ...
