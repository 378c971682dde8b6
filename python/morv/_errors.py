# SPDX-License-Identifier: Apache-2.0
"""The exceptions that morv raises: one base, Error, with ExchangeError, LayoutError,
HostMemoryError, GraphJsonError and VerifyError. str() of each is the library's exact message on
its first line and, when the error has one, why on the lines after it, so that a traceback nobody
caught still says which binding or program was at fault. repr() is the call that makes the error,
so a log of reprs loses nothing that str() says."""

from __future__ import annotations

import inspect
from typing import Any

__all__ = [
    "Error",
    "ExchangeError",
    "GraphJsonError",
    "HostMemoryError",
    "LayoutError",
    "VerifyError",
]


class Error(Exception):
    """Base of every error that morv raises; ``message`` is the library's exact text. Errors
    compare equal when the library's error values do; a diagnosis stands beside the value and
    takes no part."""

    def __init__(self, message: str) -> None:
        super().__init__(message)
        self.message = message

    def _fields(self) -> tuple[Any, ...]:
        return (self.message,)

    def _reasons(self) -> list[str]:
        """The lines that follow the message in str(): what the error knows of why."""
        return []

    def __str__(self) -> str:
        return "\n".join([self.message, *self._reasons()])

    def __eq__(self, other: object) -> bool:
        if type(other) is not type(self):
            return NotImplemented
        assert isinstance(other, Error)
        return self._fields() == other._fields()

    def __hash__(self) -> int:
        return hash((type(self), self.message))

    def __repr__(self) -> str:
        """ClassName('message', keyword=value, ...): every keyword of the constructor, each read
        from the attribute of its name, but those at their default."""
        arguments = [repr(self.message)]
        for name, parameter in inspect.signature(type(self)).parameters.items():
            if parameter.kind is not parameter.KEYWORD_ONLY:
                continue
            value = getattr(self, name)
            if parameter.default is parameter.empty or value != parameter.default:
                arguments.append(f"{name}={value!r}")
        return f"{type(self).__name__}({', '.join(arguments)})"


class ExchangeError(Error):
    """An error of the exchange layer: its variant, the number or text it carries, its debug
    form ("Count(5000)") and, when the operation has one, the Diagnosis of why."""

    def __init__(self, message: str, *, variant: Any, value: int = 0, text: str = "",
                 debug: str = "", diagnosis: Any = None) -> None:
        super().__init__(message)
        self.variant = variant
        self.value = value
        self.text = text
        self.debug = debug
        self.diagnosis = diagnosis

    def _fields(self) -> tuple[Any, ...]:
        return (self.message, self.variant, self.value, self.text)

    def _reasons(self) -> list[str]:
        return [] if self.diagnosis is None else [f"diagnosis: {self.diagnosis}"]


class LayoutError(Error):
    """An error of the runtime (laying out a graph, assembling its programs, moving its
    streams): its kind, the exchange variant when it passes an ExchangeError on, from
    build_host_layout, the LayoutDiagnosis of where and why, and, when a program of a whole
    layout was refused (assemble_exchange_programs, verify), its ProgramDiagnosis as ``program``:
    the transfer, binding, slice, role and the exchange layer's diagnosis; str(program) is its
    text."""

    def __init__(self, message: str, *, kind: Any, variant: Any = None,
                 diagnosis: Any = None, program: Any = None) -> None:
        super().__init__(message)
        self.kind = kind
        self.variant = variant
        self.diagnosis = diagnosis
        self.program = program

    def _fields(self) -> tuple[Any, ...]:
        return (self.message, self.kind, self.variant)

    def _reasons(self) -> list[str]:
        return _reasons_of(diagnosis=self.diagnosis, program=self.program)


class HostMemoryError(Error):
    """A fault in host memory or a host stream (write_host_inputs, read_host_outputs,
    input_stream_size, output_stream_size): a buffer of the wrong size, a stream that overlaps
    host memory, a protocol whose pages or call do not fit. ``kind`` is the runtime error's kind."""

    def __init__(self, message: str, *, kind: Any) -> None:
        super().__init__(message)
        self.kind = kind

    def _fields(self) -> tuple[Any, ...]:
        return (self.message, self.kind)


class GraphJsonError(Error):
    """A graph description that ExecutableGraph.from_json refused: ``path`` is the JSON path of
    the bad field (empty for the document itself) and ``message`` what was wrong."""

    def __init__(self, message: str, *, path: str) -> None:
        super().__init__(message)
        self.path = path

    def __str__(self) -> str:
        return f"{self.path}: {self.message}" if self.path else self.message

    def _fields(self) -> tuple[Any, ...]:
        return (self.message, self.path)


class VerifyError(Error):
    """A program that the model could not run during verify; ``fault`` is the ProgramFault and
    ``program``, when verify knows it, the ProgramDiagnosis of the program's transfer, binding
    and slice."""

    def __init__(self, message: str, *, fault: Any, program: Any = None) -> None:
        super().__init__(message)
        self.fault = fault
        self.program = program

    def _fields(self) -> tuple[Any, ...]:
        return (self.message, self.fault)

    def _reasons(self) -> list[str]:
        return _reasons_of(program=self.program)


def _reasons_of(*, diagnosis: Any = None, program: Any = None) -> list[str]:
    reasons = []
    if diagnosis is not None:
        reasons.append(f"diagnosis: {diagnosis}")
    if program is not None:
        reasons.append(f"program: {program}")
    return reasons
