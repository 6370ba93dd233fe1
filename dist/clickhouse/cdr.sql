-- The CDR table of tallix-report ship, in database tallix. Run it on every
-- shard of a cluster (ship makes it itself on the server it is given):
--   clickhouse-client --host HOST --multiquery < dist/clickhouse/cdr.sql
-- Times are UTC seconds, shown in the viewer's own zone by whoever reads
-- them; a time of 0 is a record without that time. The last three columns
-- tell where a record came from: its file's identity, that file's name, and
-- its place among the file's records. Another database: change "tallix".
CREATE DATABASE IF NOT EXISTS tallix;

CREATE TABLE IF NOT EXISTS tallix.cdr
(
    direction Int32,
    caller_number String,
    dialed_number String,
    called_number String,
    duration Int32,
    setup_time DateTime('UTC'),
    alert_time DateTime('UTC'),
    connect_time DateTime('UTC'),
    release_time DateTime('UTC'),
    external_line String,
    service Int32,
    address String,
    FCI String,
    fee Int32,
    source_id UInt64,
    source_name String,
    record_no UInt64
)
ENGINE = MergeTree
PARTITION BY toYYYYMM(setup_time)
ORDER BY (toDate(setup_time), caller_number, called_number, setup_time);
