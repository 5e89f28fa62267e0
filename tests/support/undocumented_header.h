/* A header with the faults check_header_docs.py must report: the test that
 * runs the checker over it passes only when each is named. */
#define CORVANE_API

enum {
  /** Documented. */
  CORVANE_STATUS_DOCUMENTED = 0,
  CORVANE_STATUS_UNDOCUMENTED = 1
};

/**
 * @brief Documented in full.
 * @param value A value.
 * @return The value.
 */
CORVANE_API int CorvaneDocumented(int value);

CORVANE_API int CorvaneWithoutComment(int value);

/**
 * @brief A parameter missing, one that is not there, no result.
 * @param first The first.
 * @param third No such parameter.
 */
CORVANE_API int CorvaneWrongParameters(int first, const char* second);
