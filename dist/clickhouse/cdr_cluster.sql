-- The table over the shards of cluster "tallix" (cluster.xml), which ship
-- --cluster tallix makes itself on the server it is given. Each record goes
-- to the shard its file's identity and its place choose.
CREATE TABLE IF NOT EXISTS tallix.cdr_cluster AS tallix.cdr
ENGINE = Distributed(tallix, tallix, cdr, cityHash64(source_id, record_no));
