# SPDX-License-Identifier: Apache-2.0
# The API reference: Doxygen over the installed public headers (every crate's include/ folder and
# the generated morv/version.hpp) and the main page, docs/mainpage.md, nothing else. Every public
# type, function, field, enumerator and constant must carry its /// comment: a warning fails the
# target. The index is written to <build>/docs/html/index.html. Doxygen's XML output beside it is
# read by scripts/check-api-reference.py, which fails the target too when a record or free function
# of the headers is missing from the reference (Doxygen drops some without a warning), or a header
# lacks its @file comment.
find_package(Doxygen 1.9 REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(DOXYGEN_PROJECT_NAME "morv")
set(DOXYGEN_PROJECT_NUMBER "${PROJECT_VERSION}")
set(DOXYGEN_PROJECT_BRIEF "${PROJECT_DESCRIPTION}")
set(DOXYGEN_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/docs")
set(morv_main_page "${PROJECT_SOURCE_DIR}/docs/mainpage.md")
set(DOXYGEN_USE_MDFILE_AS_MAINPAGE "${morv_main_page}")
set(DOXYGEN_GENERATE_HTML YES)
set(DOXYGEN_GENERATE_LATEX NO)
set(DOXYGEN_GENERATE_XML YES)
set(DOXYGEN_FILE_PATTERNS "*.hpp")
set(DOXYGEN_RECURSIVE YES)
set(DOXYGEN_EXTRACT_ALL NO)
set(DOXYGEN_EXTRACT_PRIVATE NO)
set(DOXYGEN_EXTRACT_STATIC NO)
set(DOXYGEN_WARNINGS YES)
set(DOXYGEN_WARN_IF_UNDOCUMENTED YES)
set(DOXYGEN_WARN_IF_DOC_ERROR YES)
set(DOXYGEN_WARN_NO_PARAMDOC NO)
set(DOXYGEN_WARN_AS_ERROR FAIL_ON_WARNINGS)
set(DOXYGEN_QUIET YES)
# Paths in the reference read as a user includes them: <morv/...>.
set(DOXYGEN_FULL_PATH_NAMES YES)
set(DOXYGEN_STRIP_FROM_PATH "")
set(DOXYGEN_STRIP_FROM_INC_PATH "")
set(DOXYGEN_SHOW_INCLUDE_FILES YES)
set(DOXYGEN_SORT_MEMBER_DOCS NO)
# Doxygen knows the standard library's templates, so it can place the std::hash specialisation.
set(DOXYGEN_BUILTIN_STL_SUPPORT YES)
# An enum made from a .def table (DiagnosisRule) lists its enumerators with their comments: the
# filter writes the table into the header, Doxygen expands the table's row macro and no other, and
# leaves the macro itself out of the reference.
set(DOXYGEN_FILTER_PATTERNS
    "*.hpp=${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/doxygen-inline-tables.py")
set(DOXYGEN_MACRO_EXPANSION YES)
set(DOXYGEN_EXPAND_ONLY_PREDEF YES)
set(DOXYGEN_EXPAND_AS_DEFINED MORV_DIAGNOSIS_RULE)
set(DOXYGEN_EXCLUDE_SYMBOLS MORV_DIAGNOSIS_RULE)

set(morv_doc_inputs "${MORV_VERSION_HEADER_DIR}")
get_property(morv_modules GLOBAL PROPERTY MORV_MODULES)
foreach(module IN LISTS morv_modules)
    get_target_property(module_source_dir ${module} SOURCE_DIR)
    list(APPEND morv_doc_inputs "${module_source_dir}/include")
endforeach()
set(DOXYGEN_STRIP_FROM_PATH ${morv_doc_inputs})
set(DOXYGEN_STRIP_FROM_INC_PATH ${morv_doc_inputs})

doxygen_add_docs(docs ${morv_doc_inputs} "${morv_main_page}"
                 COMMENT "API reference into ${DOXYGEN_OUTPUT_DIRECTORY}/html")
add_custom_command(
    TARGET docs
    POST_BUILD
    COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/scripts/check-api-reference.py" --xml
            "${DOXYGEN_OUTPUT_DIRECTORY}/xml" ${morv_doc_inputs}
    COMMENT "Every record and free function of the public headers is in the API reference"
    VERBATIM)
