#pragma once

#include <array>

namespace vlt::server::detail {

// Each migration moves the schema from version N-1 to N; they run in order inside one transaction
// and are never edited once released (a new change is a new entry). The text is the same on both
// back-ends: only types and clauses that SQLite and PostgreSQL both accept.
inline constexpr std::array<const char*, 2> kMigrations = {
    // 1: the first schema.
    R"sql(
CREATE TABLE companies (
    id   TEXT PRIMARY KEY,
    name TEXT NOT NULL
);
CREATE TABLE departments (
    company TEXT NOT NULL REFERENCES companies (id),
    code    TEXT NOT NULL,
    name    TEXT NOT NULL,
    PRIMARY KEY (company, code)
);
CREATE TABLE policies (
    company                        TEXT NOT NULL REFERENCES companies (id),
    name                           TEXT NOT NULL,
    decordingpermissionflag        TEXT NOT NULL,
    forcedterminationflag          TEXT NOT NULL,
    forcedterminationpwd           TEXT NOT NULL,
    realtimeobservationflag        TEXT NOT NULL,
    needchangepasswordflag         TEXT NOT NULL,
    exclusionsearchfolders         TEXT NOT NULL,
    systempasswordsetupflag        TEXT NOT NULL,
    systempasswordminlength        TEXT NOT NULL,
    systempasswordexpirationperiod TEXT NOT NULL,
    screensaveractivationflag      TEXT NOT NULL,
    screensaverwaitingminutes      TEXT NOT NULL,
    jobprocessingtype              TEXT NOT NULL,
    PRIMARY KEY (company, name)
);
CREATE TABLE users (
    company      TEXT NOT NULL REFERENCES companies (id),
    user_id      TEXT NOT NULL,
    name         TEXT NOT NULL,
    dept_code    TEXT,
    user_type    TEXT NOT NULL CHECK (user_type IN ('0', '1')),
    verifier     TEXT NOT NULL,
    first_issued INTEGER NOT NULL CHECK (first_issued IN (0, 1)),
    status       TEXT NOT NULL CHECK (status IN ('active', 'disabled', 'deleted')),
    policy       TEXT NOT NULL,
    PRIMARY KEY (company, user_id),
    FOREIGN KEY (company, dept_code) REFERENCES departments (company, code)
);
CREATE TABLE sessions (
    token_hash          TEXT PRIMARY KEY,
    company             TEXT NOT NULL,
    user_id             TEXT NOT NULL,
    live                INTEGER NOT NULL CHECK (live IN (0, 1)),
    last_ip             TEXT NOT NULL,
    last_client_id      TEXT NOT NULL,
    created             BIGINT NOT NULL,
    last_seen           BIGINT NOT NULL,
    last_password_check BIGINT NOT NULL,
    FOREIGN KEY (company, user_id) REFERENCES users (company, user_id)
);
CREATE INDEX sessions_by_user ON sessions (company, user_id, live);
CREATE TABLE failed_logins (
    scope     TEXT NOT NULL,
    failed_at BIGINT NOT NULL
);
CREATE INDEX failed_logins_by_scope ON failed_logins (scope, failed_at);
CREATE TABLE user_logs (
    record_key     TEXT PRIMARY KEY,
    received       BIGINT NOT NULL,
    sender_company TEXT NOT NULL,
    sender_user    TEXT NOT NULL,
    companyid      TEXT NOT NULL,
    deptcode       TEXT NOT NULL,
    deptname       TEXT NOT NULL,
    userid         TEXT NOT NULL,
    username       TEXT NOT NULL,
    usertype       TEXT NOT NULL,
    logtype        TEXT NOT NULL,
    logdata        TEXT NOT NULL
);
CREATE TABLE search_logs (
    record_key          TEXT PRIMARY KEY,
    received            BIGINT NOT NULL,
    sender_company      TEXT NOT NULL,
    sender_user         TEXT NOT NULL,
    companyid           TEXT NOT NULL,
    deptcode            TEXT NOT NULL,
    deptname            TEXT NOT NULL,
    userid              TEXT NOT NULL,
    username            TEXT NOT NULL,
    usertype            TEXT NOT NULL,
    searchtype          TEXT NOT NULL,
    searchid            TEXT NOT NULL,
    searchseqno         TEXT NOT NULL,
    searchdate          TEXT NOT NULL,
    patternid           TEXT NOT NULL,
    patternsubid        TEXT NOT NULL,
    patterncategoryname TEXT NOT NULL,
    patternname         TEXT NOT NULL,
    searchword          TEXT NOT NULL,
    searchpath          TEXT NOT NULL,
    result              TEXT NOT NULL,
    filetype            TEXT NOT NULL,
    ipaddress           TEXT NOT NULL,
    clientid            TEXT NOT NULL,
    fileid              TEXT NOT NULL
);
CREATE INDEX search_logs_by_search ON search_logs (companyid, userid, searchid);
CREATE TABLE scan_periods (
    record_key     TEXT PRIMARY KEY,
    received       BIGINT NOT NULL,
    sender_company TEXT NOT NULL,
    sender_user    TEXT NOT NULL,
    companyid      TEXT NOT NULL,
    deptcode       TEXT NOT NULL,
    deptname       TEXT NOT NULL,
    userid         TEXT NOT NULL,
    username       TEXT NOT NULL,
    usertype       TEXT NOT NULL,
    searchtype     TEXT NOT NULL,
    searchid       TEXT NOT NULL,
    startdatetime  TEXT NOT NULL,
    enddatetime    TEXT NOT NULL,
    ipaddress      TEXT NOT NULL,
    clientid       TEXT NOT NULL
);
CREATE TABLE action_updates (
    record_key     TEXT PRIMARY KEY,
    received       BIGINT NOT NULL,
    sender_company TEXT NOT NULL,
    sender_user    TEXT NOT NULL,
    companyid      TEXT NOT NULL,
    userid         TEXT NOT NULL,
    searchid       TEXT NOT NULL,
    searchseqno    TEXT NOT NULL,
    searchpath     TEXT NOT NULL,
    result         TEXT NOT NULL,
    ipaddress      TEXT NOT NULL,
    clientid       TEXT NOT NULL
);
)sql",
    // 2: scan schedules and PC reports.
    R"sql(
CREATE TABLE schedules (
    company     TEXT NOT NULL REFERENCES companies (id),
    id          BIGINT NOT NULL,
    dept_code   TEXT,
    kind        INTEGER NOT NULL CHECK (kind BETWEEN 0 AND 3),
    nth_week    INTEGER NOT NULL CHECK (nth_week BETWEEN 0 AND 5),
    day_of_week INTEGER NOT NULL CHECK (day_of_week BETWEEN 0 AND 7),
    on_date     TEXT NOT NULL,
    hour        INTEGER NOT NULL CHECK (hour BETWEEN 0 AND 23),
    minute      INTEGER NOT NULL CHECK (minute BETWEEN 0 AND 59),
    PRIMARY KEY (company, id),
    FOREIGN KEY (company, dept_code) REFERENCES departments (company, code)
);
CREATE TABLE pc_reports (
    company    TEXT NOT NULL,
    user_id    TEXT NOT NULL,
    client_id  TEXT NOT NULL,
    host_name  TEXT NOT NULL,
    ip_address TEXT NOT NULL,
    os_name    TEXT NOT NULL,
    kernel     TEXT NOT NULL,
    cpu        TEXT NOT NULL,
    cpu_count  BIGINT NOT NULL,
    memory_mb  BIGINT NOT NULL,
    disks      TEXT NOT NULL,
    received   BIGINT NOT NULL,
    PRIMARY KEY (company, user_id, client_id),
    FOREIGN KEY (company, user_id) REFERENCES users (company, user_id)
);
)sql",
};

}  // namespace vlt::server::detail
