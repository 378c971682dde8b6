# SPDX-License-Identifier: Apache-2.0
"""Types of the extension module morv._morv, the C++ library that the package morv re-exports."""

import enum
from collections.abc import Iterator, Mapping, Sequence
from typing import Any, ClassVar, TypeAlias, overload

from ._errors import ExchangeError, LayoutError

# The version of the morv libraries the module was built from, "major.minor.patch".
__version__: str

# Any object that exports a C-contiguous buffer (bytes, bytearray, memoryview, a numpy array).
Buffer: TypeAlias = Any
# Any object that exports a writable C-contiguous buffer.
_WritableBuffer: TypeAlias = Any

class CheckRule(enum.Enum):
    """The placement rule a finding reports; str() is its printed name, e.g. "input-overlap"."""

    InputOverlap = 0
    CommandWord = 1
    PacketWords = 2
    Program = 3
    WindowEnd = 4
    OutputOverlap = 5
    def __str__(self) -> str: ...

class DiagnosisRule(enum.Enum):
    """The rule a refused transfer broke."""

    ZeroBytes = 0
    BytesAlignment = 1
    TileAddressAlignment = 2
    HostOffsetAlignment = 3
    TileRange = 4
    WindowStart = 5
    WindowGrid = 6
    WindowEnd = 7
    SizeClass = 8
    ShortHostOffset = 9
    TileAddressWraps = 10
    HostOffsetWraps = 11
    PacketCount = 12
    PacketAddressAlignment = 13
    XreqAddressWraps = 14
    SendReach = 15

class ErrorKind(enum.Enum):
    """Which kind of runtime error."""

    Fixed = 0
    Exchange = 1
    IntegerConversion = 2

class ExchangeErrorVariant(enum.Enum):
    """Which error of the exchange layer."""

    Tile = 0
    DuplicateTile = 1
    Count = 2
    ReceiverSet = 3
    Schedule = 4
    Address = 5
    HostPacket = 6

class HostDirection(enum.Enum):
    """Which way a host transfer moves bytes."""

    CommandRead = 0
    ToTile = 1
    ToHost = 2

class HostPacketKind(enum.Enum):
    """Which builder made a header."""

    HostToTile = 0
    TileToHost = 1
    ZeroByteRead = 2

class HostPacketSize(enum.Enum):
    """A host packet's size class."""

    Short = 0
    Long = 1

class HostProgramRole(enum.Enum):
    """The part a tile program plays in a host transfer."""

    Complete = 0
    Coordinator = 1
    Source = 2

class LayoutRule(enum.Enum):
    """The layout rule a graph broke."""

    SliceEnd = 0
    BindingStart = 1
    BindingEnd = 2
    AreaEnd = 3
    DataEnd = 4
    CommandPage = 5
    SliceStart = 6
    StreamPosition = 7
    HostSliceEnd = 8
    HostSliceStreamEnd = 9
    Tile = 10
    Size = 11
    Transfer = 12
    StreamEnd = 13
    PhaseCount = 14

class LayoutSide(enum.Enum):
    """Which part of the graph a layout stopped in."""

    Input = 0
    Output = 1
    Shared = 2

class OutputForm(enum.Enum):
    """How the output transfers were run."""

    Complete = 0
    CoordinatorAndSource = 1

class PartyKind(enum.Enum):
    """What a finding's bytes clash with; str() is its printed name, e.g. "packet words"."""

    Slice = 0
    CommandWord = 1
    PacketWords = 2
    SendReach = 3
    ExchangeRule = 4
    WindowEnd = 5
    def __str__(self) -> str: ...

class PacketRole(enum.Enum):
    """The part a diagnosed packet plays."""

    Chunk = 0
    CommandRead = 1
    ClosingPacket = 2

class ProgramItem(enum.Enum):
    """A thing that a host exchange program sends."""

    RequestPair = 0
    ReadHeader = 1
    XreqPair = 2
    ChunkHeader = 3
    ClosingPacket = 4
    ChunkData = 5
    ReadData = 6
    ZeroWords = 7
    PacketWords = 8
    Unknown = 9

class RunFault(enum.Enum):
    """What stops a program's run in the model."""

    UnknownInstruction = 0
    SendDirection = 1
    NoHeader = 2
    DataMissing = 3
    DataAfterClose = 4
    WrongTile = 5
    OutsideHostMemory = 6

class Severity(enum.Enum):
    """How bad a finding is; str() is "error" or "warning"."""

    Error = 0
    Warning = 1
    def __str__(self) -> str: ...

class Sharding(enum.Enum):
    """How a tensor is divided among the tiles of its layout."""

    Replicated = 0
    Rows = 1
    Columns = 2
    Heads = 3

class Side(enum.Enum):
    """The two sides of a layout."""

    Input = 0
    Output = 1

class Allocation:
    """One region of tile memory assigned to a tensor."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('tensor', 'tile', 'address', 'size', 'live_from', 'live_until', 'kind')
    @property
    def tensor(self) -> TensorId:
        """The tensor stored."""
    @property
    def tile(self) -> int:
        """The tile whose memory holds it."""
    @property
    def address(self) -> int:
        """The region's first byte."""
    @property
    def size(self) -> int:
        """Bytes in the region."""
    @property
    def live_from(self) -> int:
        """When the region comes into use."""
    @property
    def live_until(self) -> int:
        """When it goes out of use."""
    @property
    def kind(self) -> Home | ExchangeStaging:
        """Why it exists: Home or ExchangeStaging."""
    def __init__(self, tensor: TensorId, tile: int, address: int, size: int, live_from: int, live_until: int, kind: Home | ExchangeStaging) -> None: ...
    def __eq__(self, other: object) -> bool: ...

class Binding:
    """One named tensor that the host supplies or receives."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('name', 'dtype', 'shape', 'slices')
    @property
    def name(self) -> str:
        """The tensor's name."""
    @property
    def dtype(self) -> str:
        """The element type's name."""
    @property
    def shape(self) -> tuple[int, ...]:
        """The dimensions."""
    @property
    def slices(self) -> tuple[RegionSlice, ...]:
        """Where the byte image lives, piece by piece."""
    def __init__(self, name: str, dtype: str, shape: Sequence[int] = ..., slices: Sequence[RegionSlice] = ...) -> None: ...
    def __eq__(self, other: object) -> bool: ...

class BindingCheck:
    """One binding's outcome on one side."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('binding', 'bytes', 'first_mismatch')
    @property
    def binding(self) -> int:
        """The binding's index."""
    @property
    def bytes(self) -> int:
        """The bytes compared."""
    @property
    def first_mismatch(self) -> ByteMismatch | None:
        """None when every byte arrived."""
    def __eq__(self, other: object) -> bool: ...

class ByteMismatch:
    """The first byte of a binding that did not arrive."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('binding', 'slice', 'tile', 'address', 'expected', 'found')
    @property
    def binding(self) -> int:
        """The binding's index."""
    @property
    def slice(self) -> int:
        """The region slice's index."""
    @property
    def tile(self) -> int:
        """The slice's tile."""
    @property
    def address(self) -> int:
        """The byte's tile address."""
    @property
    def expected(self) -> int:
        """The byte that should be there."""
    @property
    def found(self) -> int:
        """The byte that is there."""
    def __eq__(self, other: object) -> bool: ...

class Compute:
    """A phase that runs one operation as kernel commands."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('op', 'commands')
    @property
    def op(self) -> OpId:
        """The operation run."""
    @property
    def commands(self) -> tuple[KernelCommand, ...]:
        """The work of each tile."""
    def __init__(self, op: OpId, commands: Sequence[KernelCommand] = ...) -> None: ...
    def __eq__(self, other: object) -> bool: ...

class DecodedHostPacketHeader:
    """A header's fields: the arguments of its builder."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('kind', 'size', 'tile', 'tile_address', 'host_offset', 'bytes')
    @property
    def kind(self) -> HostPacketKind:
        """Which builder made it."""
    @property
    def size(self) -> HostPacketSize:
        """The size class."""
    @property
    def tile(self) -> HeaderTile:
        """The tile it names."""
    @property
    def tile_address(self) -> int | None:
        """Where the packet lands; None for tile-to-host writes."""
    @property
    def host_offset(self) -> int:
        """The host offset."""
    @property
    def bytes(self) -> int:
        """Bytes moved."""
    def __eq__(self, other: object) -> bool: ...

class DelayInstruction:
    """A word of delay."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('cycles',)
    @property
    def cycles(self) -> int:
        """Cycles waited."""
    def __eq__(self, other: object) -> bool: ...

class DiagnosedPacket:
    """The packet whose header broke a rule."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('role', 'index', 'tile_address', 'host_offset', 'bytes')
    @property
    def role(self) -> PacketRole:
        """The part it plays."""
    @property
    def index(self) -> int:
        """A chunk's position in the plan."""
    @property
    def tile_address(self) -> int:
        """Its tile address."""
    @property
    def host_offset(self) -> int:
        """Its host offset."""
    @property
    def bytes(self) -> int:
        """Its bytes."""
    def __eq__(self, other: object) -> bool: ...

class DiagnosedSend:
    """The send whose operand broke a rule."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('instruction', 'item', 'chunk')
    @property
    def instruction(self) -> int:
        """Its position in the program."""
    @property
    def item(self) -> ProgramItem:
        """What it sends."""
    @property
    def chunk(self) -> int:
        """The chunk's index, for chunk items."""
    def __eq__(self, other: object) -> bool: ...

class Diagnosis:
    """Why a transfer or program was refused."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('rule', 'error', 'value', 'limit', 'packet', 'send')
    @property
    def rule(self) -> DiagnosisRule:
        """The first rule broken."""
    @property
    def error(self) -> ExchangeError:
        """The unraised ExchangeError that the refusing operation gives."""
    @property
    def value(self) -> int:
        """The value that broke the rule."""
    @property
    def limit(self) -> int:
        """What the rule bounds it to."""
    @property
    def packet(self) -> DiagnosedPacket | None:
        """The packet, for header rules and wraps."""
    @property
    def send(self) -> DiagnosedSend | None:
        """The send, for SendReach."""
    def __eq__(self, other: object) -> bool: ...

class DisassembledInstruction:
    """One instruction word read back."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('word', 'decoded', 'target')
    @property
    def word(self) -> int:
        """The raw word."""
    @property
    def decoded(self) -> SendInstruction | PutSpecialFromM8Instruction | SetziMInstruction | SansInstruction | DelayInstruction | FixedInstruction | UnknownInstruction:
        """What decode_instruction gives."""
    @property
    def target(self) -> SendTarget | None:
        """What a send moves."""
    def __eq__(self, other: object) -> bool: ...

class Disassembly:
    """A tile program read back."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('packet_address', 'instructions', 'packet_words', 'packet_area')
    @property
    def packet_address(self) -> int:
        """Where the packet words lie."""
    @property
    def instructions(self) -> tuple[DisassembledInstruction, ...]:
        """Each instruction read back."""
    @property
    def packet_words(self) -> Words:
        """The packet words."""
    @property
    def packet_area(self) -> tuple[PacketAreaEntry, ...]:
        """Each packet of the packet area."""
    def __eq__(self, other: object) -> bool: ...

class Exchange:
    """A phase that moves tensor data between tiles."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('transfers',)
    @property
    def transfers(self) -> tuple[Transfer, ...]:
        """The movements of the phase."""
    def __init__(self, transfers: Sequence[Transfer] = ...) -> None: ...
    def __eq__(self, other: object) -> bool: ...

class ExchangePrograms:
    """The programs that carry out a layout's transfers."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('inputs', 'outputs', 'coordinators', 'sources')
    @property
    def inputs(self) -> tuple[TileToHostProgram, ...]:
        """Each input transfer's program."""
    @property
    def outputs(self) -> tuple[TileToHostProgram, ...]:
        """Each output transfer's program."""
    @property
    def coordinators(self) -> tuple[TileToHostProgram | None, ...]:
        """Each output transfer's coordinator program; None for a command read."""
    @property
    def sources(self) -> tuple[TileToHostProgram | None, ...]:
        """Each output transfer's source program; None for a command read."""
    def __init__(self, inputs: Sequence[TileToHostProgram], outputs: Sequence[TileToHostProgram], coordinators: Sequence[TileToHostProgram | None], sources: Sequence[TileToHostProgram | None]) -> None: ...
    def __eq__(self, other: object) -> bool: ...

class ExchangeStaging:
    """An allocation that stages data for one exchange phase."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('phase',)
    @property
    def phase(self) -> int:
        """The exchange phase's number."""
    def __init__(self, phase: int) -> None: ...
    def __eq__(self, other: object) -> bool: ...

class ExecutableGraph:
    """A compiled graph ready to run."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('schedule', 'initial_buffers', 'outputs', 'host_inputs', 'host_outputs')
    @property
    def schedule(self) -> Schedule:
        """The compiled schedule."""
    @property
    def initial_buffers(self) -> tuple[InitialBuffer, ...]:
        """Words present in tile memory at the start."""
    @property
    def outputs(self) -> tuple[Binding, ...]:
        """The graph's outputs."""
    @property
    def host_inputs(self) -> tuple[Binding, ...]:
        """Bindings whose bytes the host supplies."""
    @property
    def host_outputs(self) -> tuple[Binding, ...]:
        """Bindings whose bytes the device returns."""
    def __init__(self, host_inputs: Sequence[Binding] = ..., host_outputs: Sequence[Binding] = ..., schedule: Schedule = ..., initial_buffers: Sequence[InitialBuffer] = ..., outputs: Sequence[Binding] = ...) -> None: ...
    @staticmethod
    def from_json(text: str) -> ExecutableGraph: ...
    def to_json(self) -> str: ...
    @staticmethod
    def from_dict(description: dict[str, Any]) -> ExecutableGraph: ...
    def to_dict(self) -> dict[str, Any]: ...
    def __eq__(self, other: object) -> bool: ...

class FindingParty:
    """What a finding's bytes clash with."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('kind', 'side', 'binding', 'binding_name', 'slice', 'transfer', 'begin', 'end')
    @property
    def kind(self) -> PartyKind:
        """What it is."""
    @property
    def side(self) -> LayoutSide:
        """Its side, for a slice or packet words."""
    @property
    def binding(self) -> int | None:
        """A slice's binding."""
    @property
    def binding_name(self) -> str:
        """That binding's name."""
    @property
    def slice(self) -> int | None:
        """A slice's index in its binding."""
    @property
    def transfer(self) -> int | None:
        """The transfer whose program's packet words these are."""
    @property
    def begin(self) -> int:
        """Its first byte in the tile's memory."""
    @property
    def end(self) -> int:
        """The byte after its last."""
    def __eq__(self, other: object) -> bool: ...

class FixedInstruction:
    """A fixed word that no encoder builds."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('word',)
    @property
    def word(self) -> int:
        """The word."""
    def __eq__(self, other: object) -> bool: ...

class HeaderTile:
    """The physical tile a header names."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('tile', 'ambiguous')
    @property
    def tile(self) -> int:
        """The tile; the lower one when ambiguous."""
    @property
    def ambiguous(self) -> bool:
        """The header names tile + ALIAS as well."""
    def names(self, physical_tile: int) -> bool: ...
    ALIAS: ClassVar[int]
    def __eq__(self, other: object) -> bool: ...

class Home:
    """An allocation that is the tensor's own storage."""

    def __init__(self) -> None: ...
    def __eq__(self, other: object) -> bool: ...

class HostCall:
    """One call that the host can make on the device."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('name', 'command', 'phases', 'inputs', 'outputs')
    @property
    def name(self) -> str:
        """The call's name."""
    @property
    def command(self) -> int:
        """The command word that starts it."""
    @property
    def phases(self) -> int:
        """The phases it runs."""
    @property
    def inputs(self) -> tuple[HostSlice, ...]:
        """Where its input stream lies."""
    @property
    def outputs(self) -> tuple[HostSlice, ...]:
        """Where its output stream lies."""
    def __init__(self, name: str, command: int, phases: int, inputs: Sequence[HostSlice] = ..., outputs: Sequence[HostSlice] = ...) -> None: ...
    def __eq__(self, other: object) -> bool: ...

class HostExchange:
    """The host exchange protocol of an application."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('startup_mark', 'command_page', 'command_offset', 'pages', 'attach_order', 'calls')
    @property
    def startup_mark(self) -> int:
        """The protocol's marker value."""
    @property
    def command_page(self) -> int:
        """The page of the command word."""
    @property
    def command_offset(self) -> int:
        """The command word's offset in its page."""
    @property
    def pages(self) -> tuple[HostPage, ...]:
        """The pages the device can reach."""
    @property
    def attach_order(self) -> tuple[int, ...]:
        """Page numbers in the order in which the pages are attached."""
    @property
    def calls(self) -> tuple[HostCall, ...]:
        """The calls the host can make."""
    def __init__(self, startup_mark: int = ..., command_page: int = ..., command_offset: int = ..., pages: Sequence[HostPage] = ..., attach_order: Sequence[int] = ..., calls: Sequence[HostCall] = ...) -> None: ...
    def __eq__(self, other: object) -> bool: ...

class HostLayout:
    """Where a graph's host bindings live and the transfers that move them."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('inputs', 'outputs', 'protocol')
    @property
    def inputs(self) -> tuple[HostTransfer, ...]:
        """The transfers into the tiles."""
    @property
    def outputs(self) -> tuple[HostTransfer, ...]:
        """The transfers out of the tiles."""
    @property
    def protocol(self) -> HostExchange:
        """Pages, attach order and the host call."""
    def __eq__(self, other: object) -> bool: ...

class HostPacketHeader:
    """The two header words of a host packet."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('word0', 'word1')
    @property
    def word0(self) -> int:
        """The first word."""
    @property
    def word1(self) -> int:
        """The second word."""
    def __init__(self, word0: int, word1: int) -> None: ...
    def __eq__(self, other: object) -> bool: ...

class HostPage:
    """One page of host memory that the device can reach."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('index', 'size')
    @property
    def index(self) -> int:
        """The page's number."""
    @property
    def size(self) -> int:
        """Bytes in the page."""
    def __init__(self, index: int, size: int) -> None: ...
    def __eq__(self, other: object) -> bool: ...

class HostSlice:
    """One piece of a host call's stream within one host page."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('page', 'page_offset', 'file_offset', 'size')
    @property
    def page(self) -> int:
        """The page it lies in."""
    @property
    def page_offset(self) -> int:
        """Its first byte's offset in the page."""
    @property
    def file_offset(self) -> int:
        """Its position in the call's stream."""
    @property
    def size(self) -> int:
        """Bytes in the piece."""
    def __init__(self, page: int, page_offset: int, file_offset: int, size: int) -> None: ...
    def __eq__(self, other: object) -> bool: ...

class HostTransfer:
    """One movement of bytes between a tile's memory and host memory."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('direction', 'physical_tile', 'tile_address', 'host_offset', 'bytes')
    @property
    def direction(self) -> HostDirection:
        """Which way it moves bytes."""
    @property
    def physical_tile(self) -> int:
        """The tile."""
    @property
    def tile_address(self) -> int:
        """Address in the tile's memory of the first byte moved."""
    @property
    def host_offset(self) -> int:
        """Offset in host memory of the first byte moved."""
    @property
    def bytes(self) -> int:
        """Bytes moved."""
    def __init__(self, direction: HostDirection, physical_tile: int, tile_address: int, host_offset: int, bytes: int) -> None: ...
    def __eq__(self, other: object) -> bool: ...

class HostTransferChunk:
    """One planned host packet."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('tile_address', 'host_offset', 'bytes', 'header')
    @property
    def tile_address(self) -> int:
        """The chunk's first byte in tile memory."""
    @property
    def host_offset(self) -> int:
        """The chunk's first byte in host memory."""
    @property
    def bytes(self) -> int:
        """Bytes in the chunk, never zero."""
    @property
    def header(self) -> HostPacketHeader:
        """The packet's header."""
    def __init__(self, tile_address: int, host_offset: int, bytes: int, header: HostPacketHeader) -> None: ...
    def __eq__(self, other: object) -> bool: ...

class InitialBuffer:
    """One block of words present in a tile's memory at the start."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('tile', 'address', 'words')
    @property
    def tile(self) -> int:
        """The tile."""
    @property
    def address(self) -> int:
        """Byte address of the first word."""
    @property
    def words(self) -> Words:
        """The words."""
    def __init__(self, tile: int, address: int, words: Sequence[int]) -> None: ...
    def __eq__(self, other: object) -> bool: ...

class KernelCommand:
    """The work of one tile in a compute phase."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('tile', 'output', 'inputs', 'specialization')
    @property
    def tile(self) -> int:
        """The tile that runs it."""
    @property
    def output(self) -> TensorId:
        """The tensor it writes."""
    @property
    def inputs(self) -> tuple[TensorId, ...]:
        """The tensors it reads."""
    @property
    def specialization(self) -> SpecializationKey:
        """The kernel's key."""
    def __init__(self, tile: int, output: TensorId, inputs: Sequence[TensorId], specialization: SpecializationKey) -> None: ...
    def __eq__(self, other: object) -> bool: ...

class Layout:
    """The placement of one tensor on tiles."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('tensor', 'tiles', 'sharding', 'alignment')
    @property
    def tensor(self) -> TensorId:
        """The tensor placed."""
    @property
    def tiles(self) -> tuple[int, ...]:
        """The tiles that hold it."""
    @property
    def sharding(self) -> Sharding:
        """How it is divided."""
    @property
    def alignment(self) -> int:
        """Byte alignment of its storage."""
    def __init__(self, tensor: TensorId, tiles: Sequence[int], sharding: Sharding, alignment: int) -> None: ...
    def __eq__(self, other: object) -> bool: ...

class LayoutCheck:
    """Every finding of check_host_layout."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('findings',)
    @property
    def findings(self) -> tuple[LayoutFinding, ...]:
        """The findings, by tile and address."""
    def has_errors(self) -> bool: ...
    def __eq__(self, other: object) -> bool: ...

class LayoutDiagnosis:
    """Where and why a graph's layout stopped."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('error', 'rule', 'side', 'binding', 'binding_name', 'slice', 'region_slice', 'value', 'transfer')
    @property
    def error(self) -> LayoutError:
        """The unraised LayoutError that build_host_layout gives."""
    @property
    def rule(self) -> LayoutRule:
        """The rule broken."""
    @property
    def side(self) -> LayoutSide:
        """The side laid out."""
    @property
    def binding(self) -> int | None:
        """The binding's index, if one broke it."""
    @property
    def binding_name(self) -> str:
        """The binding's name."""
    @property
    def slice(self) -> int | None:
        """The slice's index, if one broke it."""
    @property
    def region_slice(self) -> RegionSlice | None:
        """The slice."""
    @property
    def value(self) -> int:
        """The value that broke the rule."""
    @property
    def transfer(self) -> HostTransfer | None:
        """The transfer refused, for Transfer."""
    def __eq__(self, other: object) -> bool: ...

class LayoutFinding:
    """One reason why a laid-out graph would lose or corrupt bytes, or where the device's behaviour is not stated."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('rule', 'severity', 'side', 'binding', 'binding_name', 'slice', 'tile', 'begin', 'end', 'other', 'program')
    @property
    def rule(self) -> CheckRule:
        """The rule."""
    @property
    def severity(self) -> Severity:
        """Error or warning."""
    @property
    def side(self) -> LayoutSide:
        """The side of the slice or transfer at fault."""
    @property
    def binding(self) -> int | None:
        """The binding of the slice at fault."""
    @property
    def binding_name(self) -> str:
        """That binding's name."""
    @property
    def slice(self) -> int | None:
        """The slice at fault."""
    @property
    def tile(self) -> int:
        """The tile whose memory holds the bytes."""
    @property
    def begin(self) -> int:
        """The first byte at fault."""
    @property
    def end(self) -> int:
        """The byte after the last at fault."""
    @property
    def other(self) -> FindingParty:
        """What they clash with."""
    @property
    def program(self) -> ProgramDiagnosis | None:
        """For Program: the transfer, the role and the exchange layer's diagnosis."""
    def __eq__(self, other: object) -> bool: ...

class OpId:
    """Identifies an operation of the compiled graph."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('value',)
    @property
    def value(self) -> int:
        """The number."""
    def __init__(self, value: int) -> None: ...
    def __eq__(self, other: object) -> bool: ...

class PacketAreaEntry:
    """One packet of a program's packet area."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('first_word', 'words', 'item', 'chunk', 'header')
    @property
    def first_word(self) -> int:
        """Index of its first word."""
    @property
    def words(self) -> int:
        """2, or 1 for a last word alone."""
    @property
    def item(self) -> ProgramItem:
        """What it is."""
    @property
    def chunk(self) -> int:
        """A chunk header's chunk index."""
    @property
    def header(self) -> DecodedHostPacketHeader | None:
        """The decoded header, if it is one."""
    def __eq__(self, other: object) -> bool: ...

class ProgramFault:
    """A program that the model could not run."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('side', 'transfer', 'role', 'error')
    @property
    def side(self) -> Side:
        """The side of its transfer."""
    @property
    def transfer(self) -> int:
        """The transfer's index in its side."""
    @property
    def role(self) -> HostProgramRole:
        """The program's role."""
    @property
    def error(self) -> RunError:
        """What stopped it."""
    def __eq__(self, other: object) -> bool: ...

class ProgramDiagnosis:
    """Where a program of a layout comes from and why it was refused."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('side', 'transfer', 'host_transfer', 'role', 'binding', 'binding_name', 'slice', 'error', 'exchange')
    @property
    def side(self) -> LayoutSide:
        """The side of its transfer."""
    @property
    def transfer(self) -> int:
        """The transfer's index in its side."""
    @property
    def host_transfer(self) -> HostTransfer:
        """The transfer itself."""
    @property
    def role(self) -> HostProgramRole:
        """The program's role."""
    @property
    def binding(self) -> int | None:
        """The binding whose slice it carries; None for a command read."""
    @property
    def binding_name(self) -> str:
        """The binding's name; empty for a command read."""
    @property
    def slice(self) -> int | None:
        """The slice of that binding."""
    @property
    def error(self) -> LayoutError | None:
        """The unraised LayoutError that assembling the program gave; None if it assembled."""
    @property
    def exchange(self) -> Diagnosis | None:
        """The exchange layer's Diagnosis of the refusal, if it has one."""
    def __eq__(self, other: object) -> bool: ...

class ProgramOverwrite:
    """Bytes that landed on the packet words of a program of the same side loaded on the tile."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('side', 'transfer', 'form', 'tile', 'address', 'bytes', 'area_end')
    @property
    def side(self) -> Side:
        """The side of the transfer whose packet landed."""
    @property
    def transfer(self) -> int:
        """The transfer's index."""
    @property
    def form(self) -> OutputForm:
        """How the outputs were run."""
    @property
    def tile(self) -> int:
        """The tile."""
    @property
    def address(self) -> int:
        """Where the packet's bytes began."""
    @property
    def bytes(self) -> int:
        """Its byte count."""
    @property
    def area_end(self) -> int:
        """The end of the side's packet words on the tile, which begin at the packet address."""
    def __eq__(self, other: object) -> bool: ...

class ProgramPlacement:
    """Where a tile's host-exchange programs keep their words."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('packet_address', 'zero_read_address')
    # The tile on which a command read lands the command word.
    command_tile: ClassVar[int]
    # Where on that tile the command word lands.
    command_address: ClassVar[int]
    packet_address: int
    """Where every program's packet words begin, on the tile that runs it."""
    zero_read_address: int
    """Where the zero-byte read that closes a tile-to-host program points."""
    def __init__(self, packet_address: int = ..., zero_read_address: int = ...) -> None: ...
    def __eq__(self, other: object) -> bool: ...

class PutSpecialFromM8Instruction:
    """A word of put_special_from_m8."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('special_register',)
    @property
    def special_register(self) -> int:
        """The special register written."""
    def __eq__(self, other: object) -> bool: ...

class RegionSlice:
    """One piece of a binding's byte image, at a fixed address in one tile."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('tile', 'tile_address', 'file_offset', 'size')
    @property
    def tile(self) -> int:
        """Physical tile number."""
    @property
    def tile_address(self) -> int:
        """Byte address in the tile's memory."""
    @property
    def file_offset(self) -> int:
        """Position of the piece in the binding's byte image."""
    @property
    def size(self) -> int:
        """Bytes in the piece."""
    def __init__(self, tile: int, tile_address: int, file_offset: int, size: int) -> None: ...
    def __eq__(self, other: object) -> bool: ...

class RunError:
    """Why the model could not run a program to its end."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('fault', 'position', 'word', 'tile')
    @property
    def fault(self) -> RunFault:
        """What went wrong."""
    @property
    def position(self) -> int:
        """The instruction or stream word at fault."""
    @property
    def word(self) -> int:
        """The word there."""
    @property
    def tile(self) -> int:
        """The tile that ran the program."""
    def __eq__(self, other: object) -> bool: ...

class SansInstruction:
    """A word of sans."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('selector',)
    @property
    def selector(self) -> int:
        """The selector."""
    def __eq__(self, other: object) -> bool: ...

class Schedule:
    """The whole compiled schedule of a graph."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('layouts', 'phases', 'allocations', 'tile_count', 'peak_sram')
    @property
    def layouts(self) -> tuple[Layout, ...]:
        """Where each tensor is placed."""
    @property
    def phases(self) -> tuple[Exchange | Compute, ...]:
        """The steps, Exchange or Compute, in order."""
    @property
    def allocations(self) -> tuple[Allocation, ...]:
        """The regions of tile memory."""
    @property
    def tile_count(self) -> int:
        """Tiles the graph runs on."""
    @property
    def peak_sram(self) -> dict[int, int]:
        """Peak tile memory use by tile."""
    def __init__(self, layouts: Sequence[Layout] = ..., phases: Sequence[Exchange | Compute] = ..., allocations: Sequence[Allocation] = ..., tile_count: int = ..., peak_sram: Mapping[int, int] = ...) -> None: ...
    def __eq__(self, other: object) -> bool: ...

class SendInstruction:
    """A word of encode_send."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('count_minus_one', 'direction', 'base_word')
    @property
    def count_minus_one(self) -> int:
        """Words sent, less one."""
    @property
    def direction(self) -> int:
        """The direction."""
    @property
    def base_word(self) -> int:
        """Word address of the first word."""
    def __eq__(self, other: object) -> bool: ...

class SendTarget:
    """The range that one send moves and what lies there."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('address', 'bytes', 'item', 'entry')
    @property
    def address(self) -> int:
        """Tile byte address of the first word sent."""
    @property
    def bytes(self) -> int:
        """Bytes sent."""
    @property
    def item(self) -> ProgramItem:
        """What lies there."""
    @property
    def entry(self) -> int | None:
        """The packet area entry that accounts for it."""
    def __eq__(self, other: object) -> bool: ...

class SetziMInstruction:
    """A word of setzi_m."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('m_register', 'immediate')
    @property
    def m_register(self) -> int:
        """The m register set."""
    @property
    def immediate(self) -> int:
        """The value."""
    def __eq__(self, other: object) -> bool: ...

class SpecializationKey:
    """The key that selects a specialised kernel."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('operation', 'shape', 'worker_count', 'role', 'alignment')
    @property
    def operation(self) -> str:
        """The operation's name."""
    @property
    def shape(self) -> tuple[int, ...]:
        """The shape it is specialised for."""
    @property
    def worker_count(self) -> int:
        """Workers per tile."""
    @property
    def role(self) -> str:
        """The kernel's role."""
    @property
    def alignment(self) -> int:
        """Byte alignment."""
    def __init__(self, operation: str, shape: Sequence[int], worker_count: int, role: str, alignment: int) -> None: ...
    def __eq__(self, other: object) -> bool: ...

class StrayPacket:
    """A packet that landed outside its transfer."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('side', 'transfer', 'form', 'in_host_memory', 'tile', 'address', 'bytes')
    @property
    def side(self) -> Side:
        """The side of the transfer."""
    @property
    def transfer(self) -> int:
        """The transfer's index."""
    @property
    def form(self) -> OutputForm:
        """How the outputs were run."""
    @property
    def in_host_memory(self) -> bool:
        """It wrote host memory."""
    @property
    def tile(self) -> int:
        """The tile that ran the program."""
    @property
    def address(self) -> int:
        """Where its bytes began."""
    @property
    def bytes(self) -> int:
        """Its byte count."""
    def __eq__(self, other: object) -> bool: ...

class StreamRange:
    """Where one binding's byte image lies in its stream."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('offset', 'size')
    @property
    def offset(self) -> int:
        """Its first byte in the stream."""
    @property
    def size(self) -> int:
        """The binding size."""
    def __init__(self, offset: int, size: int) -> None: ...
    def __eq__(self, other: object) -> bool: ...

class TensorId:
    """Identifies a tensor of the compiled graph."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('value',)
    @property
    def value(self) -> int:
        """The number."""
    def __init__(self, value: int) -> None: ...
    def __eq__(self, other: object) -> bool: ...

class TileToHostProgram:
    """One assembled tile program."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('instructions', 'packet_words')
    @property
    def instructions(self) -> Words:
        """The instruction words."""
    @property
    def packet_words(self) -> Words:
        """The words that lie at the packet address."""
    def __init__(self, instructions: Sequence[int], packet_words: Sequence[int]) -> None: ...
    def __eq__(self, other: object) -> bool: ...

class Transfer:
    """One movement of tensor data between two tiles."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('source_tile', 'destination_tile', 'tensor', 'bytes')
    @property
    def source_tile(self) -> int:
        """The sending tile."""
    @property
    def destination_tile(self) -> int:
        """The receiving tile."""
    @property
    def tensor(self) -> TensorId:
        """The tensor moved."""
    @property
    def bytes(self) -> int:
        """Bytes moved."""
    def __init__(self, source_tile: int, destination_tile: int, tensor: TensorId, bytes: int) -> None: ...
    def __eq__(self, other: object) -> bool: ...

class UnknownInstruction:
    """A word that nothing produces."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('word',)
    @property
    def word(self) -> int:
        """The word."""
    def __eq__(self, other: object) -> bool: ...

class Verification:
    """What verify found."""

    _fields: ClassVar[tuple[str, ...]]
    __match_args__: ClassVar[tuple[str, ...]] = ('inputs', 'outputs', 'output_pairs', 'command_word', 'command_word_found', 'first_stray', 'bytes_checked', 'first_overwrite')
    @property
    def inputs(self) -> tuple[BindingCheck, ...]:
        """Every host input binding."""
    @property
    def outputs(self) -> tuple[BindingCheck, ...]:
        """Every host output binding, after the complete programs."""
    @property
    def output_pairs(self) -> tuple[BindingCheck, ...]:
        """Every host output binding, after the coordinator and source programs."""
    @property
    def command_word(self) -> int:
        """The command word written."""
    @property
    def command_word_found(self) -> int:
        """The command word found on tile 0."""
    @property
    def first_stray(self) -> StrayPacket | None:
        """The first stray packet, if any."""
    @property
    def bytes_checked(self) -> int:
        """Bytes compared in all."""
    @property
    def first_overwrite(self) -> ProgramOverwrite | None:
        """The first packet that landed on loaded packet words, if any."""
    def all_arrived(self) -> bool: ...
    def __eq__(self, other: object) -> bool: ...

class Words:
    """Read-only 32-bit words of a record; numpy views them without a copy."""

    def __len__(self) -> int: ...
    def __getitem__(self, index: int) -> int: ...
    def __iter__(self) -> Iterator[int]: ...
    def __eq__(self, other: object) -> bool: ...

def assemble_exchange_programs(layout: HostLayout, *, placement: ProgramPlacement = ...) -> ExchangePrograms:
    """Assembles every program of the layout at the placement (the model's addresses by default); a refusal's LayoutError carries the program's diagnosis."""


def assemble_host_command_read_program(packet_address: int, destination_address: int, host_offset: int) -> TileToHostProgram:
    """Fetches the host's 4-byte command word."""


@overload
def assemble_host_program(transfer: HostTransfer, role: HostProgramRole, packet_address: int, command_address: int, zero_read_address: int) -> TileToHostProgram:
    """The tile program that plays the role in carrying out the transfer."""
@overload
def assemble_host_program(transfer: HostTransfer, role: HostProgramRole, placement: ProgramPlacement = ...) -> TileToHostProgram:
    """The tile program that plays the role in carrying out the transfer, placed as the placement says."""


def assemble_host_to_tile_program(physical_tile: int, tile_address: int, host_offset: int, bytes: int, packet_address: int) -> TileToHostProgram:
    """Fetches one host packet's worth of data."""


def assemble_tile_to_host_coordinator_program(packet_address: int, header_count: int) -> TileToHostProgram:
    """The coordinator side of a tile-to-host transfer of header_count packets."""


def assemble_tile_to_host_program(physical_tile: int, tile_address: int, host_offset: int, bytes: int, packet_address: int, dummy_tile_address: int) -> TileToHostProgram:
    """Both sides of a tile-to-host transfer in one program."""


def assemble_tile_to_host_source_program(physical_tile: int, tile_address: int, host_offset: int, bytes: int, packet_address: int, dummy_tile_address: int) -> TileToHostProgram:
    """The source side of a tile-to-host transfer alone."""


def build_host_layout(graph: ExecutableGraph) -> HostLayout:
    """Lays the graph's host bindings out in host pages; LayoutError if it cannot."""


def check_host_layout(graph: ExecutableGraph, layout: HostLayout, placement: ProgramPlacement = ...) -> LayoutCheck:
    """Every reason for which the graph's layout would lose or corrupt bytes when its programs run at the placement, and where the device's behaviour is not stated."""


def command_read_transfer(host_offset: int) -> HostTransfer:
    """The tile fetching the host's command word from host_offset."""


def decode_host_packet_header(header: HostPacketHeader) -> DecodedHostPacketHeader:
    """The fields of a header; ExchangeError for words no builder produces."""


def decode_instruction(word: int) -> SendInstruction | PutSpecialFromM8Instruction | SetziMInstruction | SansInstruction | DelayInstruction | FixedInstruction | UnknownInstruction:
    """The encoder that produces the word and its operands, a fixed word, or unknown."""


def diagnose_host_command_read_program(packet_address: int, destination_address: int, host_offset: int) -> Diagnosis | None:
    """Why assemble_host_command_read_program refuses the arguments, or None."""


def diagnose_host_layout(graph: ExecutableGraph) -> LayoutDiagnosis | None:
    """Where and why build_host_layout refuses the graph, or None."""


def diagnose_host_program(transfer: HostTransfer, role: HostProgramRole, placement: ProgramPlacement = ...) -> Diagnosis | None:
    """Why assemble_host_program refuses the transfer at the placement, or None; None too for a role that does not fit the direction."""


def diagnose_host_to_tile(physical_tile: int, tile_address: int, host_offset: int, bytes: int) -> Diagnosis | None:
    """Why plan_host_to_tile refuses the arguments, or None."""


def diagnose_host_to_tile_program(physical_tile: int, tile_address: int, host_offset: int, bytes: int, packet_address: int) -> Diagnosis | None:
    """Why assemble_host_to_tile_program refuses the arguments, or None."""


def diagnose_tile_to_host(physical_tile: int, tile_address: int, host_offset: int, bytes: int) -> Diagnosis | None:
    """Why plan_tile_to_host refuses the arguments, or None."""


def diagnose_tile_to_host_coordinator_program(packet_address: int, header_count: int) -> Diagnosis | None:
    """Why assemble_tile_to_host_coordinator_program refuses the arguments, or None."""


def diagnose_tile_to_host_program(physical_tile: int, tile_address: int, host_offset: int, bytes: int, packet_address: int, dummy_tile_address: int) -> Diagnosis | None:
    """Why assemble_tile_to_host_program refuses the arguments, or None."""


def diagnose_tile_to_host_source_program(physical_tile: int, tile_address: int, host_offset: int, bytes: int, packet_address: int, dummy_tile_address: int) -> Diagnosis | None:
    """Why assemble_tile_to_host_source_program refuses the arguments, or None."""


def disassemble(program: TileToHostProgram, packet_address: int) -> Disassembly:
    """Reads a program back, its packet words lying at packet_address."""


def host_memory_size(protocol: HostExchange) -> int:
    """The bytes of host memory that the protocol's pages cover."""


def host_program_area_bytes(transfer: HostTransfer) -> int:
    """The bytes of packet words that the largest of the transfer's programs lays at the packet address."""


def host_packet_size(transfer: HostTransfer) -> int:
    """The bytes of packet words that the transfer's complete program carries."""


def input_stream_ranges(graph: ExecutableGraph) -> list[StreamRange]:
    """Each host input binding's range in the input stream."""


def input_stream_size(protocol: HostExchange) -> int:
    """The length of the host call's input stream."""


def locate_transfer(graph: ExecutableGraph, layout: HostLayout, side: LayoutSide, transfer: int) -> ProgramDiagnosis:
    """Which binding and slice a transfer of the graph's layout carries, as a ProgramDiagnosis with no refusal."""


def output_stream_ranges(graph: ExecutableGraph) -> list[StreamRange]:
    """Each host output binding's range in the output stream."""


def output_stream_size(protocol: HostExchange) -> int:
    """The length of the host call's output stream."""


def plan_host_to_tile(physical_tile: int, tile_address: int, host_offset: int, bytes: int) -> list[HostTransferChunk]:
    """Host memory into tile memory, in packets of at most 1024 bytes."""


def plan_tile_to_host(physical_tile: int, tile_address: int, host_offset: int, bytes: int) -> list[HostTransferChunk]:
    """Tile memory into host memory, in packets of at most 256 bytes."""


def read_host_outputs(protocol: HostExchange, host_memory: Buffer, output_stream: _WritableBuffer | None = None) -> Any:
    """Reads the output stream out of host memory into output_stream (a new bytearray when None) and returns it."""


@overload
def verify(graph: ExecutableGraph, seed: int = ..., *, placement: ProgramPlacement = ...) -> Verification: ...
@overload
def verify(graph: ExecutableGraph, layout: HostLayout, programs: ExchangePrograms, seed: int = ..., *, placement: ProgramPlacement = ...) -> Verification: ...

def write_host_inputs(protocol: HostExchange, input_stream: Buffer, command_word: int, host_memory: Buffer) -> None:
    """Writes the input stream (any contiguous buffer) and the command word into host memory (any writable contiguous buffer)."""


COMMAND_WORD_ADDRESS: int
COMMAND_WORD_BYTES: int
HOST_BINDING_ALIGNMENT: int
HOST_DATA_START: int
HOST_EXCHANGE_WINDOW_BASE: int
HOST_EXCHANGE_WINDOW_END: int
HOST_PACKET_ALIGNMENT: int
HOST_PAGE_BYTES: int
HOST_STARTUP_MARK: int
HOST_TILE_MAX: int
MEASURE_COMMAND_ADDRESS: int
MEASURE_PACKET_ADDRESS: int
MEASURE_ZERO_READ_ADDRESS: int
MODEL_COMMAND_ADDRESS: int
MODEL_PACKET_ADDRESS: int
MODEL_ZERO_READ_ADDRESS: int
