#pragma once

// The link library's module interface: plain functions with integer results and caller-supplied
// buffers. Text arguments are NUL-terminated CP949; file paths are NUL-terminated in the file
// system's own encoding (QFile::encodeName), so that every name a folder may hold gets through.
// Each function is a thin facade over the typed API in the other headers of this folder; none
// throws.

// --- server ---------------------------------------------------------------------------------
// Records the server address for later requests. 1 accepted; 0 refused (see VLT_GetLastMessage).
int VLT_SetServerInfo(const char* host, const char* serverObject, int port) noexcept;
// Copies the reason of the last failure, NUL-terminated, into `buffer` of `size` bytes.
int VLT_GetLastMessage(char* buffer, int size) noexcept;
// Trusts exactly the certificate authority in the PEM file `caFilePath` for the server's TLS
// certificate (the deployment's own authority). Without it the system's trust store is used;
// verification is never turned off. 1 accepted; 0 when the file cannot be read.
int VLT_SetTrustAnchor(const char* caFilePath) noexcept;
// Where a successful login records the session for the log sender (created mode 0600). 1 accepted.
int VLT_SetSessionFile(const char* path) noexcept;
// Takes the server address, trust anchor and session token from a session file that a login
// wrote (the log sender's way in). 1 loaded; 0 missing, unreadable or not private to the user.
int VLT_UseSessionFile(const char* path) noexcept;

// Sizes of the reply buffers the callers give.
inline constexpr int VLT_LOGIN_REPLY_SIZE = 40961;
inline constexpr int VLT_FLAG_BUFFER_SIZE = 2;

// Sends the filled "[LoginStatus]" request. `reply` (VLT_LOGIN_REPLY_SIZE bytes) gets the reply
// as NUL-terminated CP949. >0 reply present; 99 user disabled or deleted; 0 failed; <0 the server
// could not be reached (-1 no connection or timeout, -2 TLS refused).
int VLT_RequestLoginState(const char* request, char* reply) noexcept;
// Sends the filled "[UserLogin]" request for `userId`. >0 authenticated: `reply`
// (VLT_LOGIN_REPLY_SIZE bytes) gets the login document, `jobType` and `firstFlag`
// (VLT_FLAG_BUFFER_SIZE bytes each) one character each, and the session starts; 0 refused; <0
// unreachable.
int VLT_RequestUserCert(const char* request, const char* userId, char* jobType, char* firstFlag, char* reply) noexcept;
// Checks the password of a filled "[UserLogin]" request without opening a session. 1 accepted.
int VLT_CheckPassword(const char* request) noexcept;
// Sends a filled "[UpdatePassword]" request. 1 done.
int VLT_UpdatePassword(const char* request) noexcept;
// Sends one log record (a filled "[SendUserLog]", "[SendSearchLog]", "[SendSearchDate]" or
// "[SendSearchLogUpdate]" request) under a fresh record key. Low byte 0: not delivered.
int VLT_SendLog(const char* request) noexcept;
// As VLT_SendLog under the given record key (32 hex digits): the server stores a key once, so a
// record sent again after an uncertain failure is not stored twice.
int VLT_SendLogWithKey(const char* request, const char* key) noexcept;

// --- data -----------------------------------------------------------------------------------
// Encrypts `length` bytes of `input` with `key` (mode 1) into `output` as NUL-terminated text of at
// most 2 * (length + 16) bytes. Non-zero on success.
int VLT_EncryptData(const char* input, char* output, const char* key, int mode, int length) noexcept;
// Decrypts the encrypted text `input` (`length` bytes) into `output` (at least `length` bytes) as
// NUL-terminated text. 0 when the text was damaged, tampered with or made with another key.
int VLT_DecryptData(const char* input, char* output, const char* key, int mode, int length) noexcept;

// --- store ----------------------------------------------------------------------------------
// Opens the index store at `path`, creating the file and its tables when missing. Non-zero on
// success.
int VLT_CreateDbFile(const char* path) noexcept;
// 1 when the store at `path` is missing or has current tables; 0 when it needs rebuilding.
int VLT_TabelUpdateCheck(const char* path) noexcept;
// Closes the open store, if any.
void VLT_CloseDB() noexcept;
// Writes the result list document of the latest scan to `path` (an empty list before any scan).
void VLT_ListLastSearchRecord(const char* path) noexcept;
// Records one processed file of a scan: file path, scan date (14 digits), search id, sequence
// number, the scan's pattern keys ("1-1012;4-4011;"), worker kind digit, processing code, output
// file path, company id, user id, kept (encrypted) file name and detection total. The file's
// state starts as kept (1) when processing code 1 came with a kept file name, else untreated (0).
// Non-zero when stored.
int VLT_ListInsertRecord(const char* filePath,
                         const char* searchDate,
                         const char* searchId,
                         int searchSeq,
                         const char* patternKeys,
                         const char* workerKind,
                         const char* processingCode,
                         const char* outputFile,
                         const char* companyId,
                         const char* userId,
                         const char* encryptedFileName,
                         int total) noexcept;
// Runs one result-row update given as text; only the shape
// "UPDATE search_list SET file_state = 'd' [, column = '...'] WHERE file_name = '...'" is
// accepted (see StoreStatement.h), with its values bound. The statement is in the file system's
// encoding, since the values it carries are paths and file names. 1 done; 0 refused or failed.
int VLT_SqliteExecute(const char* statement) noexcept;

// --- index ----------------------------------------------------------------------------------
// Looks up the index record of `file` and `patternKey` and compares it with `date`
// (yyyymmddhhnnss, or "NA" for any date) and `size`: 1 same, 2 not indexed, 3 size differs,
// 4 date differs, 0 error. With a record, `hitCount` gets its count and `resultPath` (at least
// 513 bytes) its pattern index file path; otherwise 0 and an empty path.
int VLT_IndexSearch(
    const char* file, const char* patternKey, const char* date, int size, int* hitCount, char* resultPath) noexcept;
// As VLT_IndexSearch; with result 1 and a count above 0 also writes the detections kept in the
// pattern index file (decrypted with the data key: its second line, the hits separated by tabs)
// into `resultText` (at least 614,401 bytes), cut after the last whole hit that fits. 0 when
// that file cannot be read.
int VLT_IndexSearchEx(const char* file,
                      const char* patternKey,
                      const char* date,
                      int size,
                      int* hitCount,
                      char* resultPath,
                      char* resultText) noexcept;
// Stores (or replaces) the index record of `file` and `key`. Non-zero when stored.
int VLT_IndexInsert(
    const char* file, const char* key, const char* date, int size, int count, const char* resultPath) noexcept;

// --- search ---------------------------------------------------------------------------------
// Searches the CP949 text file `workingTextPath` for the regular expression `expression` (RE2
// syntax, mode 0). Returns the number of matches and writes the matches in text order, one per
// line ("\n" after each), into `buffer` of `bufferSize` bytes, NUL-terminated: whole lines only,
// stopping at the first that does not fit (the count still counts all). Negative on failure:
// -1 bad argument or mode, -2 pattern refused, -3 file unreadable.
int VLT_SearchRegularExpression(
    const char* workingTextPath, const char* expression, int mode, char* buffer, int bufferSize) noexcept;
// 1 when the candidate (hyphens removed) is a valid resident or foreigner registration number.
int VLT_VerifyJuminNumber(const char* candidate) noexcept;
// 1 when the candidate is a valid passport number.
int VLT_VerifyPassportNum(const char* candidate) noexcept;
// 1 when the candidate (hyphens removed) is a valid business registration number.
int VLT_VerifyBusinessNum(const char* candidate) noexcept;
// 1 when the candidate (hyphens removed) is a valid payment card number.
int VLT_VerifyCreditCard(const char* candidate) noexcept;

// --- keys and files -------------------------------------------------------------------------
// Sets the deployment's data key text (CP949), used by the file encryption and to read pattern
// index files. 1 accepted; 0 for an empty key.
int VLT_SetDataKey(const char* key) noexcept;
// Encrypts the file `source` into `destination` (the same path encrypts in place) with the data
// key and `seed` (CP949, the scan's search id); the result begins with the encrypted-file banner.
// Low byte non-zero on success; on failure `errorBuffer` (129 bytes) gets the reason (CP949)
// and no destination file is created or changed.
int VLT_EncryptFile(const char* source, const char* destination, const char* seed, char* errorBuffer) noexcept;
// Decrypts a file made by VLT_EncryptFile with the same data key and seed, as VLT_EncryptFile.
// A wrong key or seed or a damaged file fails without writing the destination.
int VLT_DecryptFile(const char* source, const char* destination, const char* seed, char* errorBuffer) noexcept;
