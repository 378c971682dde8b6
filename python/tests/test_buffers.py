# SPDX-License-Identifier: Apache-2.0
"""Words as numpy views without a copy, and the host streams through any buffer object."""

from __future__ import annotations

import numpy as np
import pytest

import morv


def program() -> morv.TileToHostProgram:
    return morv.assemble_tile_to_host_program(0, 0x5_3000, 64, 4096,
                                              morv.MEASURE_PACKET_ADDRESS,
                                              morv.MEASURE_ZERO_READ_ADDRESS)


def test_words_are_uint32_views_without_a_copy():
    assembled = program()
    instructions = np.asarray(assembled.instructions)
    assert instructions.dtype == np.uint32
    assert instructions.shape == (len(assembled.instructions),) == (53,)
    assert instructions[0] == 0x1980_0600
    assert not instructions.flags.writeable
    # Two views of the same words share their memory: neither is a copy.
    assert np.shares_memory(instructions, np.asarray(assembled.instructions))
    assert not np.shares_memory(instructions, np.asarray(assembled.packet_words))
    assert isinstance(instructions.base, memoryview)
    with pytest.raises(ValueError):
        instructions[0] = 0


def test_a_view_keeps_its_record_alive():
    words = np.asarray(program().packet_words)
    expected = list(program().packet_words)
    assert words.tolist() == expected
    assert len(expected) == 38


def test_words_behave_as_a_sequence():
    words = morv.TileToHostProgram(instructions=[1, 2, 0xFFFF_FFFF], packet_words=[]).instructions
    assert len(words) == 3 and words[-1] == 0xFFFF_FFFF and list(words) == [1, 2, 0xFFFF_FFFF]
    assert words == [1, 2, 0xFFFF_FFFF] and words != [1, 2]
    assert repr(words) == "Words([0x00000001, 0x00000002, 0xFFFFFFFF])"
    with pytest.raises(IndexError):
        words[3]
    empty = np.asarray(morv.TileToHostProgram(instructions=[], packet_words=[]).packet_words)
    assert (empty.dtype, empty.shape) == (np.uint32, (0,))
    from_numpy = morv.TileToHostProgram(np.arange(4, dtype=np.uint32), words)
    assert from_numpy.instructions == [0, 1, 2, 3] and from_numpy.packet_words == words
    initial = morv.InitialBuffer(1, 0x5_0000, [7, 8])
    assert np.asarray(initial.words).tolist() == [7, 8]


@pytest.mark.parametrize("make_stream", [
    bytes, bytearray, memoryview,
    lambda data: np.frombuffer(data, dtype=np.uint8),
    lambda data: np.frombuffer(data, dtype=np.uint32),
])
def test_host_streams_through_any_buffer(self_test_graph, make_stream):
    protocol = morv.build_host_layout(self_test_graph).protocol
    data = bytes(range(256)) * 16
    memory = np.zeros(morv.host_memory_size(protocol), dtype=np.uint8)

    morv.write_host_inputs(protocol, make_stream(data), 0x0102_0304, memory)

    # The self-test's slices: 4032 bytes from offset 64 of page 0, 64 from page 1; the command
    # word at the command page's start, least significant byte first.
    assert memory[64:4096].tobytes() == data[:4032]
    assert memory[4096:4160].tobytes() == data[4032:]
    assert memory[8192:8196].tolist() == [4, 3, 2, 1]
    assert not memory[:64].any() and not memory[4160:8192].any()

    assert bytes(morv.read_host_outputs(protocol, memory)) == data
    into = np.zeros(4096, dtype=np.uint8)
    assert morv.read_host_outputs(protocol, memory.data, into) is into
    assert into.tobytes() == data
    fresh = morv.read_host_outputs(protocol, memory, output_stream=None)
    assert type(fresh) is bytearray and fresh == data


def test_host_stream_refusals(self_test_graph):
    protocol = morv.build_host_layout(self_test_graph).protocol
    memory = bytearray(3 * 4096)
    with pytest.raises(morv.HostMemoryError, match="^input stream size does not match the layout$"):
        morv.write_host_inputs(protocol, bytes(4095), 0, memory)
    with pytest.raises(morv.HostMemoryError, match="^host memory size does not match the layout$"):
        morv.write_host_inputs(protocol, bytes(4096), 0, bytearray(4096))
    with pytest.raises(morv.HostMemoryError, match="^host exchange protocol has no call$"):
        morv.read_host_outputs(morv.HostExchange(), memory)
    assert memory == bytearray(3 * 4096)
    # Host memory must be writable and either must be contiguous.
    with pytest.raises(BufferError):
        morv.write_host_inputs(protocol, bytes(4096), 0, bytes(3 * 4096))
    with pytest.raises(BufferError):
        morv.read_host_outputs(protocol, memory, bytes(4096))
    with pytest.raises(ValueError, match="not C-contiguous"):
        morv.write_host_inputs(protocol, np.zeros(8192, dtype=np.uint8)[::2], 0, memory)
    with pytest.raises(TypeError):
        morv.write_host_inputs(protocol, [0] * 4096, 0, memory)




def _read_only_view(array: np.ndarray) -> np.ndarray:
    view = array.view()
    view.flags.writeable = False
    return view


# Each way a buffer can be not writable: the zeroed storage of n bytes beneath it, and the buffer
# made over that storage, so that a write through the buffer would show in the storage. bytes(n)
# is a new object each time (only the shortest are shared).
NOT_WRITABLE = {
    "bytes": (bytes, lambda storage: storage),
    "read-only memoryview of a bytearray": (bytearray,
                                            lambda storage: memoryview(storage).toreadonly()),
    "memoryview of bytes": (bytes, memoryview),
    "read-only numpy view of a writable array": (lambda n: np.zeros(n, dtype=np.uint8),
                                                 _read_only_view),
    "numpy array over bytes": (bytes, lambda storage: np.frombuffer(storage, dtype=np.uint8)),
}


@pytest.mark.parametrize("kind", NOT_WRITABLE)
def test_nothing_is_written_into_a_buffer_that_is_not_writable(self_test_graph, kind):
    protocol = morv.build_host_layout(self_test_graph).protocol
    make_storage, make_buffer = NOT_WRITABLE[kind]
    # Neither the host memory read from nor the stream written has a zero byte.
    pattern = bytes(range(1, 256)) * 49
    refusal = (BufferError, ValueError)  # the exporter's own: numpy's is a ValueError

    output = make_storage(4096)
    with pytest.raises(refusal, match="not writable|read-only"):
        morv.read_host_outputs(protocol, pattern[:3 * 4096], make_buffer(output))
    assert bytes(output) == bytes(4096)

    memory = make_storage(3 * 4096)
    with pytest.raises(refusal, match="not writable|read-only"):
        morv.write_host_inputs(protocol, pattern[:4096], 0x0102_0304, make_buffer(memory))
    assert bytes(memory) == bytes(3 * 4096)

def test_read_host_outputs_is_typed_by_what_it_returns(tmp_path):
    """A type checker sees a new bytearray, or the very type of the buffer given."""
    api = pytest.importorskip("mypy.api")
    script = tmp_path / "typed.py"
    script.write_text("\n".join([
        "import morv",
        "protocol, memory = morv.HostExchange(), bytearray()",
        "reveal_type(morv.read_host_outputs(protocol, memory))",
        "reveal_type(morv.read_host_outputs(protocol, memory, None))",
        "reveal_type(morv.read_host_outputs(protocol, memory, memoryview(memory)))",
        "reveal_type(morv.read_host_outputs(protocol, b'', output_stream=bytearray()))",
        "morv.read_host_outputs(protocol, memory, b'')  # read-only: refused",
    ]) + "\n")
    out, _, status = api.run(["--strict", "--cache-dir", str(tmp_path / "cache"), str(script)])
    revealed = [line.split("Revealed type is ")[1] for line in out.splitlines()
                if "Revealed type is" in line]
    assert revealed == ['"builtins.bytearray"', '"builtins.bytearray"', '"builtins.memoryview"',
                        '"builtins.bytearray"']
    errors = [line for line in out.splitlines() if ": error: " in line]
    assert status == 1 and len(errors) == 1 and "typed.py:7:" in errors[0], out
