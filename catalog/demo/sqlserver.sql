-- Business tables and query procedures of the demo trading company, Microsoft
-- SQL Server (2016 or later). Batches are separated by GO lines.
-- Every maintained table carries sysuser/sysdate; the document masters carry
-- Auditing. Sales orders and their lines carry foreign keys;
-- the other detail tables have none to their master.
-- Dates are datetime, which every SQL Server client library understands.

CREATE TABLE dbo.customer (
  cust_no      nvarchar(10) NOT NULL CONSTRAINT pk_customer PRIMARY KEY,
  cust_name    nvarchar(60) NOT NULL,
  contact      nvarchar(20) NULL,
  phone        nvarchar(20) NULL,
  city         nvarchar(20) NULL,
  address      nvarchar(120) NULL,
  credit_limit money NOT NULL CONSTRAINT df_customer_credit DEFAULT 0,
  vip          bit NOT NULL CONSTRAINT df_customer_vip DEFAULT 0,
  remark       nvarchar(200) NULL,
  sysuser      nvarchar(20) NULL,
  sysdate      datetime NULL
)
GO

CREATE TABLE dbo.supplier (
  supp_no      nvarchar(10) NOT NULL CONSTRAINT pk_supplier PRIMARY KEY,
  supp_name    nvarchar(60) NOT NULL,
  contact      nvarchar(20) NULL,
  phone        nvarchar(20) NULL,
  city         nvarchar(20) NULL,
  address      nvarchar(120) NULL,
  payment_days int NOT NULL CONSTRAINT df_supplier_days DEFAULT 30,
  sysuser      nvarchar(20) NULL,
  sysdate      datetime NULL
)
GO

CREATE TABLE dbo.product (
  prod_no      nvarchar(12) NOT NULL CONSTRAINT pk_product PRIMARY KEY,
  prod_name    nvarchar(60) NOT NULL,
  spec         nvarchar(40) NULL,
  unit         nvarchar(10) NULL,
  price        money NOT NULL CONSTRAINT df_product_price DEFAULT 0,
  cost         money NOT NULL CONSTRAINT df_product_cost DEFAULT 0,
  stock_qty    int NOT NULL CONSTRAINT df_product_stock DEFAULT 0,
  safety_qty   int NOT NULL CONSTRAINT df_product_safety DEFAULT 0,
  supp_no      nvarchar(10) NULL,
  discontinued bit NOT NULL CONSTRAINT df_product_discontinued DEFAULT 0,
  sysuser      nvarchar(20) NULL,
  sysdate      datetime NULL
)
GO

CREATE TABLE dbo.pay_method (
  pay_method   nvarchar(20) NOT NULL CONSTRAINT pk_pay_method PRIMARY KEY,
  description  nvarchar(60) NULL,
  sysuser      nvarchar(20) NULL,
  sysdate      datetime NULL
)
GO

CREATE TABLE dbo.sales_order (
  order_no     nvarchar(12) NOT NULL CONSTRAINT pk_sales_order PRIMARY KEY,
  order_date   datetime NULL,
  cust_no      nvarchar(10) NULL CONSTRAINT fk_sales_order_customer REFERENCES dbo.customer (cust_no),
  cust_name    nvarchar(60) NULL,
  salesman     nvarchar(20) NULL,
  total_amount money NOT NULL CONSTRAINT df_sales_order_total DEFAULT 0,
  remark       nvarchar(200) NULL,
  Auditing     bit NOT NULL CONSTRAINT df_sales_order_auditing DEFAULT 0,
  sysuser      nvarchar(20) NULL,
  sysdate      datetime NULL
)
GO

CREATE TABLE dbo.sales_order_line (
  line_id      int IDENTITY(1,1) NOT NULL CONSTRAINT pk_sales_order_line PRIMARY KEY,
  order_no     nvarchar(12) NOT NULL CONSTRAINT fk_sales_order_line_order REFERENCES dbo.sales_order (order_no),
  prod_no      nvarchar(12) NULL,
  prod_name    nvarchar(60) NULL,
  unit         nvarchar(10) NULL,
  qty          int NOT NULL CONSTRAINT df_sales_order_line_qty DEFAULT 0,
  price        money NOT NULL CONSTRAINT df_sales_order_line_price DEFAULT 0,
  amount       money NOT NULL CONSTRAINT df_sales_order_line_amount DEFAULT 0,
  sysuser      nvarchar(20) NULL,
  sysdate      datetime NULL
)
GO
CREATE INDEX ix_sales_order_line_order ON dbo.sales_order_line (order_no)
GO

CREATE TABLE dbo.sales_payment (
  pay_id       int IDENTITY(1,1) NOT NULL CONSTRAINT pk_sales_payment PRIMARY KEY,
  order_no     nvarchar(12) NOT NULL,
  pay_date     datetime NULL,
  pay_method   nvarchar(20) NULL,
  amount       money NOT NULL CONSTRAINT df_sales_payment_amount DEFAULT 0,
  note         nvarchar(100) NULL,
  sysuser      nvarchar(20) NULL,
  sysdate      datetime NULL
)
GO
CREATE INDEX ix_sales_payment_order ON dbo.sales_payment (order_no)
GO

CREATE TABLE dbo.purchase_order (
  po_no        nvarchar(12) NOT NULL CONSTRAINT pk_purchase_order PRIMARY KEY,
  po_date      datetime NULL,
  supp_no      nvarchar(10) NULL,
  buyer        nvarchar(20) NULL,
  total_amount money NOT NULL CONSTRAINT df_purchase_order_total DEFAULT 0,
  remark       nvarchar(200) NULL,
  Auditing     bit NOT NULL CONSTRAINT df_purchase_order_auditing DEFAULT 0,
  sysuser      nvarchar(20) NULL,
  sysdate      datetime NULL
)
GO

CREATE TABLE dbo.purchase_order_line (
  line_id      int IDENTITY(1,1) NOT NULL CONSTRAINT pk_purchase_order_line PRIMARY KEY,
  po_no        nvarchar(12) NOT NULL,
  prod_no      nvarchar(12) NULL,
  prod_name    nvarchar(60) NULL,
  unit         nvarchar(10) NULL,
  qty          int NOT NULL CONSTRAINT df_purchase_order_line_qty DEFAULT 0,
  cost         money NOT NULL CONSTRAINT df_purchase_order_line_cost DEFAULT 0,
  amount       money NOT NULL CONSTRAINT df_purchase_order_line_amount DEFAULT 0,
  sysuser      nvarchar(20) NULL,
  sysdate      datetime NULL
)
GO
CREATE INDEX ix_purchase_order_line_po ON dbo.purchase_order_line (po_no)
GO

-- 庫存查詢: products whose number or name contains @keyword, with at least
-- @minqty in stock; @onlyactive leaves discontinued products out.
CREATE PROCEDURE dbo.stock_query
  @keyword    nvarchar(40),
  @minqty     int,
  @onlyactive bit
AS
BEGIN
  SET NOCOUNT ON;
  SELECT p.prod_no, p.prod_name, p.spec, p.unit, p.stock_qty, p.safety_qty, p.price, p.discontinued
    FROM dbo.product p
   WHERE (ISNULL(@keyword, N'') = N''
          OR p.prod_no LIKE N'%' + @keyword + N'%' OR p.prod_name LIKE N'%' + @keyword + N'%')
     AND p.stock_qty >= ISNULL(@minqty, 0)
     AND (ISNULL(@onlyactive, 0) = 0 OR p.discontinued = 0)
   ORDER BY p.prod_no;
END
GO

-- 客戶銷售統計: order count and total per customer whose number or name contains
-- @custname, with a total of at least @minamount; @approvedonly counts approved orders only.
CREATE PROCEDURE dbo.sales_by_customer
  @custname     nvarchar(40),
  @minamount    money,
  @approvedonly bit
AS
BEGIN
  SET NOCOUNT ON;
  SELECT c.cust_no, c.cust_name, COUNT(o.order_no) AS order_count, ISNULL(SUM(o.total_amount), 0) AS total_amount
    FROM dbo.customer c
    JOIN dbo.sales_order o ON o.cust_no = c.cust_no
   WHERE (ISNULL(@custname, N'') = N''
          OR c.cust_no LIKE N'%' + @custname + N'%' OR c.cust_name LIKE N'%' + @custname + N'%')
     AND (ISNULL(@approvedonly, 0) = 0 OR o.Auditing = 1)
   GROUP BY c.cust_no, c.cust_name
  HAVING ISNULL(SUM(o.total_amount), 0) >= ISNULL(@minamount, 0)
   ORDER BY c.cust_no;
END
GO

-- 已審核銷售訂單 reads the approved orders a page at a time, in order-number order.
CREATE INDEX ix_sales_order_auditing ON dbo.sales_order (Auditing, order_no)
GO
