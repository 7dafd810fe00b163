# SPDX-License-Identifier: MIT
"""The package rs204 as it is shipped (build tree, pip install, wheel, Debian package): every
Python file in it parses, and the type stub of the extension names what the extension has, with
the same parameters, kinds and defaults."""

import ast
import inspect
from pathlib import Path

import numpy as np
import pytest

import rs204
import rs204._rs204 as extension

PACKAGE = Path(rs204.__file__).parent
STUB = PACKAGE / "_rs204.pyi"


@pytest.mark.parametrize("path", sorted(PACKAGE.glob("*.py")) + sorted(PACKAGE.glob("*.pyi")), ids=lambda p: p.name)
def test_every_shipped_python_file_parses(path):
    ast.parse(path.read_text(encoding="utf-8"), filename=str(path))
    assert path.read_text(encoding="utf-8").startswith("# SPDX-License-Identifier: MIT\n")


def stub_declarations():
    """The stub's functions (name: ast arguments) and constants (names annotated Final)."""
    tree = ast.parse(STUB.read_text(encoding="utf-8"))
    functions = {node.name: node.args for node in tree.body if isinstance(node, ast.FunctionDef)}
    constants = set()
    for node in tree.body:
        if isinstance(node, ast.AnnAssign):
            annotation = node.annotation
            base = annotation.value if isinstance(annotation, ast.Subscript) else annotation
            if isinstance(base, ast.Name) and base.id == "Final":
                constants.add(node.target.id)
    return functions, constants


def stub_parameters(arguments):
    """(name, kind, default) of each parameter of an ast function, as inspect names them."""
    positional = arguments.posonlyargs + arguments.args
    defaults = [inspect.Parameter.empty] * (len(positional) - len(arguments.defaults))
    defaults += [ast.literal_eval(d) for d in arguments.defaults]
    kinds = [inspect.Parameter.POSITIONAL_ONLY] * len(arguments.posonlyargs)
    kinds += [inspect.Parameter.POSITIONAL_OR_KEYWORD] * len(arguments.args)
    parameters = [(a.arg, kind, default) for a, kind, default in zip(positional, kinds, defaults)]
    for a, default in zip(arguments.kwonlyargs, arguments.kw_defaults):
        value = inspect.Parameter.empty if default is None else ast.literal_eval(default)
        parameters.append((a.arg, inspect.Parameter.KEYWORD_ONLY, value))
    return parameters


def test_the_stub_names_every_public_name_of_the_extension():
    functions, constants = stub_declarations()
    public = {name for name in dir(extension) if not name.startswith("_")} | {"__version__"}
    assert set(functions) == {name for name in public if callable(getattr(extension, name))}
    assert constants == {name for name in public if not callable(getattr(extension, name))}
    assert set(rs204.__all__) == public


@pytest.mark.parametrize("name", sorted(stub_declarations()[0]))
def test_each_stub_function_has_the_parameters_of_the_extension(name):
    actual = [(p.name, p.kind, p.default) for p in inspect.signature(getattr(extension, name)).parameters.values()]
    assert stub_parameters(stub_declarations()[0][name]) == actual


def test_every_parameter_is_taken_by_its_name():
    packets = np.zeros((2, 188), np.uint8)
    blocks = rs204.encode(packets=packets, layout="conventional", out=np.empty((2, 204), np.uint8))
    decoded, status = rs204.decode(blocks=blocks, layout="conventional", erasures=None, out=np.empty_like(packets), margin=0)
    assert np.array_equal(decoded, packets) and not status.any()
    assert not rs204.correct(blocks=blocks, layout="conventional", erasures=np.zeros(blocks.shape, bool), margin=16).any()
    llrs = np.where(np.unpackbits(blocks, axis=1) == 1, -9, 9).astype(np.int8)
    assert np.array_equal(rs204.decode_soft(llrs=llrs, layout="conventional", out=np.empty_like(packets))[0], packets)
