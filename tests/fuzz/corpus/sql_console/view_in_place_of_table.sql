drop table tbl_cdr;
create view tbl_cdr as select 1 as a, 'x' as b