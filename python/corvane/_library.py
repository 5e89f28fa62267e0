"""Loading libcorvaneC and declaring the C functions the package calls.

The library is found through CORVANE_LIBRARY (a path) when it is set, else
through the dynamic loader's normal search (its SONAME, then its plain name).
It is loaded at the first call that needs it, so importing the package never
fails for want of it.
"""

import ctypes
import ctypes.util
import os
import threading

_p = ctypes.c_void_p
_out = ctypes.POINTER(ctypes.c_void_p)
_i32 = ctypes.c_int32
_u32 = ctypes.c_uint32
_i64 = ctypes.c_int64
_text = ctypes.c_char_p

# name: (result type, argument types)
_PROTOTYPES = {
    "CorvaneStatusCodeToString": (_text, [_i32]),
    "CorvaneClientAllocate": (_i32, [_out, _i32, _i32]),
    "CorvaneClientFree": (_i32, [_p]),
    "CorvaneClientReset": (_i32, [_p]),
    "CorvaneClientGetClientIdentifier": (_i32, [_p]),
    "CorvaneClientFileOpen": (_i32, [_p, _out, _text, _text, _i32, _i32]),
    "CorvaneClientFileClose": (_i32, [_p, _p]),
    "CorvaneClientFileDelete": (_i32, [_p, _text]),
    "CorvaneClientFileRename": (_i32, [_p, _text, _text]),
    "CorvaneClientFileCreate": (_i32, [_p, _p, _p, _text, _i32, _i32]),
    "CorvaneClientTransactionBegin": (_i32, [_p, _i32, _i32]),
    "CorvaneClientTransactionEnd": (_i32, [_p]),
    "CorvaneClientTransactionAbort": (_i32, [_p]),
    "CorvaneFileGetLastStatusCode": (_i32, [_p]),
    "CorvaneFileRecordRetrieve": (_i32, [_p, _i32, _i32, _p, _i32, _p, _i32, _i32]),
    "CorvaneFileRecordRetrieveFirst": (_i32, [_p, _i32, _p, _i32, _i32]),
    "CorvaneFileRecordRetrieveLast": (_i32, [_p, _i32, _p, _i32, _i32]),
    "CorvaneFileRecordRetrieveNext": (_i32, [_p, _p, _i32, _i32]),
    "CorvaneFileRecordRetrieveByCursorPosition": (_i32, [_p, _i32, _i64, _p, _i32, _i32]),
    "CorvaneFileRecordRetrieveChunk": (_i32, [_p, _i32, _i32, _p, _i32, _i32]),
    "CorvaneFileKeyRetrieve": (_i32, [_p, _i32, _i32, _p, _i32]),
    "CorvaneFileRecordCreate": (_i32, [_p, _p, _u32]),
    "CorvaneFileRecordUpdate": (_i32, [_p, _p, _u32]),
    "CorvaneFileRecordDelete": (_i32, [_p]),
    "CorvaneFileGetCursorPosition": (_i64, [_p]),
    "CorvaneFileIndexCreate": (_i32, [_p, _p]),
    "CorvaneFileIndexDrop": (_i32, [_p, _i32]),
    "CorvaneKeySegmentAllocate": (_i32, [_out]),
    "CorvaneKeySegmentFree": (_i32, [_p]),
    "CorvaneKeySegmentSetField": (_i32, [_p, _u32, _u32, _i32]),
    "CorvaneKeySegmentSetDescendingSortOrder": (_i32, [_p, _i32]),
    "CorvaneKeySegmentGetOffset": (_i32, [_p]),
    "CorvaneKeySegmentGetLength": (_i32, [_p]),
    "CorvaneKeySegmentGetDataType": (_i32, [_p]),
    "CorvaneKeySegmentGetIndex": (_i32, [_p]),
    "CorvaneKeySegmentGetDescendingSortOrder": (_i32, [_p]),
    "CorvaneKeySegmentGetKeyContinues": (_i32, [_p]),
    "CorvaneKeySegmentGetDuplicateMode": (_i32, [_p]),
    "CorvaneKeySegmentGetACSMode": (_i32, [_p]),
    "CorvaneIndexAttributesAllocate": (_i32, [_out]),
    "CorvaneIndexAttributesFree": (_i32, [_p]),
    "CorvaneIndexAttributesAddKeySegment": (_i32, [_p, _p]),
    "CorvaneIndexAttributesSetDuplicateMode": (_i32, [_p, _i32]),
    "CorvaneIndexAttributesSetModifiable": (_i32, [_p, _i32]),
    "CorvaneIndexAttributesSetACSMode": (_i32, [_p, _i32]),
    "CorvaneIndexAttributesSetIndex": (_i32, [_p, _i32]),
    "CorvaneFileAttributesAllocate": (_i32, [_out]),
    "CorvaneFileAttributesFree": (_i32, [_p]),
    "CorvaneFileAttributesSetFixedRecordLength": (_i32, [_p, _u32]),
    "CorvaneFileAttributesSetVariableLengthRecordsMode": (_i32, [_p, _i32]),
    "CorvaneFilterAllocate": (_i32, [_out]),
    "CorvaneFilterFree": (_i32, [_p]),
    "CorvaneFilterSetField": (_i32, [_p, _u32, _u32, _i32]),
    "CorvaneFilterSetComparison": (_i32, [_p, _i32]),
    "CorvaneFilterSetComparisonConstant": (_i32, [_p, _p, _u32]),
    "CorvaneFilterSetComparisonField": (_i32, [_p, _u32]),
    "CorvaneFilterSetConnector": (_i32, [_p, _i32]),
    "CorvaneFilterSetACSMode": (_i32, [_p, _i32]),
    "CorvaneBulkRetrieveAttributesAllocate": (_i32, [_out]),
    "CorvaneBulkRetrieveAttributesFree": (_i32, [_p]),
    "CorvaneBulkRetrieveAttributesAddField": (_i32, [_p, _i32, _i32]),
    "CorvaneBulkRetrieveAttributesAddFilter": (_i32, [_p, _p]),
    "CorvaneBulkRetrieveAttributesSetMaximumRecordCount": (_i32, [_p, _i32]),
    "CorvaneBulkRetrieveAttributesSetMaximumRejectCount": (_i32, [_p, _i32]),
    "CorvaneBulkRetrieveAttributesSetSkipCurrentRecord": (_i32, [_p, _i32]),
    "CorvaneFileBulkRetrieveNext": (_i32, [_p, _p, _p, _i32]),
    "CorvaneFileBulkRetrievePrevious": (_i32, [_p, _p, _p, _i32]),
    "CorvaneBulkRetrieveResultAllocate": (_i32, [_out]),
    "CorvaneBulkRetrieveResultFree": (_i32, [_p]),
    "CorvaneBulkRetrieveResultGetLastStatusCode": (_i32, [_p]),
    "CorvaneBulkRetrieveResultGetRecordCount": (_i32, [_p]),
    "CorvaneBulkRetrieveResultGetRecord": (_i32, [_p, _i32, _p, _i32]),
    "CorvaneBulkRetrieveResultGetRecordLength": (_i32, [_p, _i32]),
    "CorvaneBulkRetrieveResultGetRecordCursorPosition": (_i64, [_p, _i32]),
    "CorvaneBulkCreatePayloadAllocate": (_i32, [_out]),
    "CorvaneBulkCreatePayloadAddRecord": (_i32, [_p, _p, _i32]),
    "CorvaneBulkCreatePayloadFree": (_i32, [_p]),
    "CorvaneFileBulkCreate": (_i32, [_p, _p, _p]),
    "CorvaneBulkCreateResultAllocate": (_i32, [_out]),
    "CorvaneBulkCreateResultFree": (_i32, [_p]),
    "CorvaneBulkCreateResultGetRecordCount": (_i32, [_p]),
    "CorvaneBulkCreateResultGetRecordCursorPosition": (_i64, [_p, _i32]),
    "CorvaneFileInformationAllocate": (_i32, [_out]),
    "CorvaneFileInformationFree": (_i32, [_p]),
    "CorvaneFileGetInformation": (_i32, [_p, _p]),
    "CorvaneFileInformationGetRecordCount": (_i64, [_p]),
    "CorvaneFileInformationGetFixedRecordLength": (_i32, [_p]),
    "CorvaneFileInformationGetIndexCount": (_i32, [_p]),
    "CorvaneFileInformationGetPageSize": (_i32, [_p]),
    "CorvaneFileInformationGetVariableLengthRecordsMode": (_i32, [_p]),
    "CorvaneFileInformationGetKeySegment": (_i32, [_p, _p, _i32]),
}

_lock = threading.Lock()
_library = None


def _open():
    path = os.environ.get("CORVANE_LIBRARY")
    if path:
        return ctypes.CDLL(path)
    names = ["libcorvaneC.so.1", "libcorvaneC.so", ctypes.util.find_library("corvaneC")]
    for name in names:
        if not name:
            continue
        try:
            return ctypes.CDLL(name)
        except OSError:
            pass
    raise OSError("libcorvaneC was not found by the loader; set CORVANE_LIBRARY to its path")


def library():
    """The loaded library, with every function of _PROTOTYPES declared."""
    global _library
    if _library is None:
        with _lock:
            if _library is None:
                loaded = _open()
                for name, (result, arguments) in _PROTOTYPES.items():
                    function = getattr(loaded, name)
                    function.restype = result
                    function.argtypes = arguments
                _library = loaded
    return _library


def allocate(name, *arguments):
    """Calls an ...Allocate function; returns the new handle or raises."""
    from .errors import check

    handle = ctypes.c_void_p()
    check(getattr(library(), name)(ctypes.byref(handle), *arguments), name)
    return handle


def status_text(status):
    return library().CorvaneStatusCodeToString(status).decode("ascii", "replace")
